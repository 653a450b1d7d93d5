/*
 * Puts each repository operation into a named call or command and reads the JSON that comes back.
 * open() loads the branches first and only then makes the repository, while the watches get
 * loaders that run on every load. Writes without a result share write(), which tells a held
 * command from a finished one; importCatalog() sends its own command because it needs a count from
 * the answer. The coroutines copy the function they call into their frame before they wait.
 */
#include "remote_catalog_repository.h"

#include "catalog/domain/catalog_file.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Checks every row before the first is converted. It returns the reference it was given, so the
// answer must outlive the result.
const Json &rows(const Json &answer)
{
    if (!answer.is_array())
        throw TypeError("The answer is not a list (" + json::kindName(answer) + ")");
    for (const Json &row : answer)
        json::requireObject(row, "row");
    return answer;
}

// The first bad row fails the whole list: whatever read throws passes through and no partial list
// is returned.
template<typename Record>
QList<Record> readRows(const Json &answer, Record (*read)(const Json &))
{
    QList<Record> records;
    records.reserve(qsizetype(rows(answer).size()));
    for (const Json &row : answer)
        records.append(read(row));
    return records;
}

AdminBranch branchFromJson(const Json &row)
{
    json::requireObject(row, "branch");
    return {QString::fromStdString(json::requireString(row, "id")),
            QString::fromStdString(json::requireString(row, "name"))};
}

// The function is a by-value parameter, so the coroutine's frame keeps it alive until the answer
// is in.
QCoro::Task<QList<AdminProduct>> loadProducts(RemoteCatalogRepository::Call call)
{
    auto calling = call(QStringLiteral("pos.products"), Json::object());
    const Json answer = co_await calling;
    co_return readRows(answer, &productFromJson);
}

QCoro::Task<QList<AdminCashier>> loadCashiers(RemoteCatalogRepository::Call call)
{
    auto calling = call(QStringLiteral("pos.cashiers"), Json::object());
    const Json answer = co_await calling;
    co_return readRows(answer, &cashierFromJson);
}

} // namespace

RemoteCatalogRepository::RemoteCatalogRepository(Call call, Call command, CatalogWatch::Subscribe changes,
                                                 QList<AdminBranch> branches)
    : call_(std::move(call)), command_(std::move(command)), changes_(std::move(changes)),
      branches_(std::move(branches))
{
}

QCoro::Task<std::shared_ptr<RemoteCatalogRepository>> RemoteCatalogRepository::open(
    Call call, CatalogWatch::Subscribe changes, Call command)
{
    auto calling = call(QStringLiteral("pos.branches"), Json::object());
    const Json answer = co_await calling;
    QList<AdminBranch> branches = readRows(answer, &branchFromJson);
    // call is moved only here, after its last use above. The constructor is private, which
    // std::make_shared could not reach, hence the plain new.
    co_return std::shared_ptr<RemoteCatalogRepository>(
        new RemoteCatalogRepository(std::move(call), std::move(command), std::move(changes), std::move(branches)));
}

std::unique_ptr<ProductWatch> RemoteCatalogRepository::watchProducts()
{
    // The loader captures a copy of the call and not this, so a watch goes on loading after the
    // repository is gone.
    return std::make_unique<ProductWatch>([call = call_] { return loadProducts(call); }, changes_);
}

std::unique_ptr<CashierWatch> RemoteCatalogRepository::watchCashiers()
{
    return std::make_unique<CashierWatch>([call = call_] { return loadCashiers(call); }, changes_);
}

QCoro::Task<SalesReport> RemoteCatalogRepository::salesReport(QString branchId, QDate day)
{
    const Call call = call_;
    auto calling = call(QStringLiteral("pos.salesReport"),
                        Json{{"branchId", branchId.toStdString()}, {"day", dayToJson(day).toStdString()}});
    const Json answer = co_await calling;
    json::requireObject(answer, "report");
    co_return reportFromJson(answer);
}

QCoro::Task<void> RemoteCatalogRepository::write(QString name, Json arguments)
{
    // The local copy keeps the function and its captures alive while the command is under way;
    // nothing after the wait touches this.
    const Call command = command_;
    auto sending = command(std::move(name), std::move(arguments));
    const Json answer = co_await sending;
    // {"pending": "r1"} throws ApprovalPending("r1"), while {"pending": null}, an empty object or
    // a list returns normally.
    if (answer.is_object()) {
        const auto pending = answer.find("pending");
        if (pending != answer.end() && pending->is_string())
            throw ApprovalPending(QString::fromStdString(pending->get<std::string>()));
    }
}

QCoro::Task<void> RemoteCatalogRepository::saveProduct(ProductDraft draft)
{
    // Not a coroutine itself: the JSON is built during the call, so an error in the conversion is
    // thrown to the caller directly and not through the task.
    return write(QStringLiteral("pos.saveProduct"), Json{{"draft", productDraftToJson(draft)}});
}

QCoro::Task<void> RemoteCatalogRepository::moveStock(QString branchId, AdminProduct product, std::int64_t delta,
                                                     StockReason reason)
{
    return write(QStringLiteral("pos.moveStock"), Json{
                                                      {"branchId", branchId.toStdString()},
                                                      {"product", productToJson(product)},
                                                      {"delta", delta},
                                                      {"reason", nameOf(reason).toStdString()},
                                                  });
}

QCoro::Task<void> RemoteCatalogRepository::setProductActive(AdminProduct product, bool active)
{
    return write(QStringLiteral("pos.setProductActive"),
                 Json{{"product", productToJson(product)}, {"active", active}});
}

QCoro::Task<void> RemoteCatalogRepository::saveCashier(CashierDraft draft)
{
    // The lambda has its own copy of the hasher, but write() is called on this after the hashing.
    // The caller must therefore keep the repository alive, as PersonCashier::edit() does with its
    // shared_ptr.
    const PinHasher pins = hasher;
    auto hashing = draft.hashedWith([pins](QString pin) { return pins.hash(std::move(pin)); });
    const CashierDraft hashed = co_await hashing;
    auto writing = write(QStringLiteral("pos.saveCashier"), Json{{"draft", cashierDraftToJson(hashed)}});
    co_await writing;
}

QCoro::Task<std::int64_t> RemoteCatalogRepository::importCatalog(QString branchId, QList<PosProduct> products)
{
    Json list = Json::array();
    // as_const keeps the loop from detaching the list, which would copy every product when the
    // data is shared.
    for (const PosProduct &product : std::as_const(products))
        list.push_back(catalogProductToJson(product));
    const Call command = command_;
    Json answer;
    try {
        auto sending = command(QStringLiteral("pos.importCatalog"),
                               Json{{"branchId", branchId.toStdString()}, {"products", std::move(list)}});
        answer = co_await sending;
    } catch (const CallFailed &failure) {
        // Only the code "conflict" becomes CatalogAlreadyImported; any other refusal goes on
        // unchanged, so the page can still read its code.
        if (failure.code() == "conflict")
            throw CatalogAlreadyImported();
        throw;
    }
    // {"imported": 12} returns 12. An answer that is no object, or has no integer there, ends in
    // the StateError below.
    if (answer.is_object()) {
        const auto imported = answer.find("imported");
        if (imported != answer.end()) {
            if (const auto count = json::asInt(*imported))
                co_return *count;
        }
    }
    throw StateError("Unexpected answer to pos.importCatalog");
}

} // namespace kuvra
