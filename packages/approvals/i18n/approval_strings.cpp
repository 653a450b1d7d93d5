/*
 * Holds the approval section's texts as one constant per language, Indonesian and English, and
 * gives out the set for the current language. approvalStringTable() pairs the two constants in one
 * table built at its first call, and approvalStrings() asks that table for the current set at each
 * call, so callers read plain fields without naming a language.
 */
#include "approval_strings.h"

namespace kuvra::approvals {
namespace {

// The named fields must stand in the order the struct declares them, while status, action and
// sheet are filled purely by position. The fourth status is thus rejected, "Ditolak", and swapping
// two entries would still compile but mislabel requests. Texts that end in a space, such as "Dari
// ", are joined straight to what follows them.
const ApprovalStrings indonesian{
    .title = "Persetujuan",
    .unreachable = "Kepala toko tidak terjangkau. Mencoba lagi…",
    .tryAgain = "Coba lagi",
    .system = "Sistem",
    .head = "Kepala toko",
    .yes = "Ya",
    .no = "Tidak",
    .status = {"Menunggu", "Diproses", "Disetujui", "Ditolak", "Dibatalkan", "Kedaluwarsa", "Diwakilkan",
               "Dilewati"},
    .action = {"mengajukan", "menyetujui", "menolak", "mewakilkan", "mengeskalasi", "membatalkan", "berkomentar",
               "mengingatkan", "melewati langkah", "kedaluwarsa"},
    .request =
        {
            .from = "Dari ",
            .step = "Langkah ",
            .of = " dari ",
            .separator = " · ",
            .details = "Rincian",
            .steps = "Langkah",
            .history = "Riwayat",
            .comment = "Komentar",
            .cancelRequest = "Batalkan permintaan",
            .delegate = "Wakilkan",
            .reject = "Tolak",
            .approve = "Setujui",
            .reason = "Alasan",
            .close = "Tutup",
            .send = "Kirim",
            .decisionRecorded = "Keputusan tercatat",
            .promptApprove = "Setujui ",
            .promptReject = "Tolak ",
            .promptDelegate = "Wakilkan ",
            .delegateTo = "Wakilkan kepada",
            .notWaiting = "Permintaan ini tidak menunggu keputusan Anda.",
        },
    .sheet = {"Seperti yang tercatat di kepala toko", "Komentar (opsional)"},
};

// The unnamed lists must keep the same positions as the Indonesian set: in both, the eighth action
// is the reminder and the ninth the skipped step.
const ApprovalStrings english{
    .title = "Approvals",
    .unreachable = "Can't reach the head. Trying again…",
    .tryAgain = "Try again",
    .system = "System",
    .head = "Head",
    .yes = "Yes",
    .no = "No",
    .status = {"Pending", "In progress", "Approved", "Rejected", "Cancelled", "Expired", "Delegated", "Skipped"},
    .action = {"submitted", "approved", "rejected", "delegated", "escalated", "cancelled", "commented",
               "sent a reminder", "skipped a step", "expired"},
    .request =
        {
            .from = "From ",
            .step = "Step ",
            .of = " of ",
            .separator = " · ",
            .details = "Details",
            .steps = "Steps",
            .history = "History",
            .comment = "Comment",
            .cancelRequest = "Cancel request",
            .delegate = "Delegate",
            .reject = "Reject",
            .approve = "Approve",
            .reason = "Reason",
            .close = "Close",
            .send = "Send",
            .decisionRecorded = "Decision recorded",
            .promptApprove = "Approve: ",
            .promptReject = "Reject: ",
            .promptDelegate = "Delegate: ",
            .delegateTo = "Delegate to",
            .notWaiting = "This request isn't waiting for your decision.",
        },
    .sheet = {"As recorded on the head", "Comments (optional)"},
};

} // namespace

const StringTable<ApprovalStrings> &approvalStringTable()
{
    // A function-local static is initialized once, even when two threads make the first call
    // together, and lives until the program ends, so the returned reference stays valid for
    // callers.
    static const StringTable<ApprovalStrings> table(indonesian, english);
    return table;
}

const ApprovalStrings &approvalStrings() { return approvalStringTable().current(); }

} // namespace kuvra::approvals
