/*
 * Checks the running user's account password through PAM. The password reaches PAM by a callback:
 * check() puts a pointer to it in a Conversation, pam_authenticate calls converse, and converse
 * answers each hidden prompt with a fresh copy. The final PAM status is then sorted into a
 * PresenceOutcome. Each call opens and ends its own PAM transaction, so none is shared between
 * calls.
 */
#include "pam_password_check.h"

#include <security/pam_appl.h>

#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kuvra::sigilbox {
namespace {

std::optional<std::string> accountName()
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    // The entry's strings point into the local buffer, so the name is copied out before returning.
    // An account entry too big for 4096 bytes counts as not found.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    return std::string(found->pw_name);
}

// Borrows the password without copying it, so the QByteArray must outlive the PAM transaction.
struct Conversation {
    const QByteArray *password;
};

char *copyOf(const char *data, std::size_t size)
{
    // PAM releases replies with free(), so they must come from malloc, not new. The extra byte
    // holds the ending zero that PAM expects.
    auto *copy = static_cast<char *>(std::malloc(size + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, data, size);
    copy[size] = '\0';
    return copy;
}

void freeReplies(pam_response *replies, int count)
{
    for (int i = 0; i < count; ++i) {
        // Slots not yet answered, or belonging to plain messages, are null and are skipped.
        if (replies[i].resp) {
            explicit_bzero(replies[i].resp, strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// Answers PAM's password prompt with the password and nothing else; informational messages
// are ignored, and a prompt that wants visible input fails the check rather than be guessed at.
int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    if (count <= 0)
        return PAM_CONV_ERR;
    const auto *conversation = static_cast<const Conversation *>(data);
    // Zeroed memory matters: freeReplies relies on null in the slots not filled when a later
    // message fails.
    auto *replies = static_cast<pam_response *>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = copyOf(conversation->password->constData(),
                                     static_cast<std::size_t>(conversation->password->size()));
            if (!replies[i].resp) {
                freeReplies(replies, count);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            freeReplies(replies, count);
            return PAM_CONV_ERR;
        }
    }
    *responses = replies;
    // From here PAM owns the array and its strings. The failing paths free them here and leave the
    // caller's pointer unset.
    return PAM_SUCCESS;
}

} // namespace

PamPasswordCheck::PamPasswordCheck(QString service) : service_(std::move(service)) {}

bool PamPasswordCheck::available() const
{
    const auto user = accountName();
    if (!user)
        return false;
    // pam_start needs a conversation, but nothing is authenticated here, so an empty password
    // stands in.
    const QByteArray none;
    Conversation conversation{&none};
    const struct pam_conv conv = {converse, &conversation};
    pam_handle_t *handle = nullptr;
    // Success means that a PAM transaction can be opened for this account, not that a password
    // would be accepted.
    const int started = pam_start(service_.toUtf8().constData(), user->c_str(), &conv, &handle);
    if (handle)
        pam_end(handle, started);
    return started == PAM_SUCCESS;
}

PresenceOutcome PamPasswordCheck::check(const QByteArray &password) const
{
    const auto user = accountName();
    if (!user)
        return {PresenceOutcome::Kind::Error, QStringLiteral("The current account is unknown")};
    Conversation conversation{&password};
    const struct pam_conv conv = {converse, &conversation};
    pam_handle_t *handle = nullptr;
    int status = pam_start(service_.toUtf8().constData(), user->c_str(), &conv, &handle);
    if (status == PAM_SUCCESS)
        status = pam_authenticate(handle, 0);
    // Taken before pam_end, while the handle still exists, and copied into a QString that outlasts
    // it.
    const QString description = QString::fromUtf8(pam_strerror(handle, status));
    if (handle)
        pam_end(handle, status);

    switch (status) {
    case PAM_SUCCESS:
        return {PresenceOutcome::Kind::Approved, {}};
    // These statuses mean that PAM refused the user. PasswordPresenceGate asks again on AuthFailed
    // until its tries run out.
    case PAM_AUTH_ERR:
    case PAM_CRED_INSUFFICIENT:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
    case PAM_USER_UNKNOWN:
        return {PresenceOutcome::Kind::AuthFailed, description};
    // Other statuses, such as an authentication service that cannot be reached, become Error,
    // which ends the prompt without another try.
    default:
        return {PresenceOutcome::Kind::Error, description};
    }
}

} // namespace kuvra::sigilbox
