#include "run_person.h"

#include "kuvra_app/app_stage.h"
#include "kuvra_app/app_strings.h"
#include "kuvra_app/plain_page.h"

namespace kuvra {
namespace {

// "construction" of the icon font.
constexpr char16_t notBuiltIcon = 0xEA3C;

} // namespace

QCoro::Task<void> runPerson()
{
    const auto &strings = appStrings().current().personMode;
    AppStage::show(makePlainPage(QStringLiteral("person-mode-notice"), notBuiltIcon, strings.title, strings.message));
    co_return;
}

} // namespace kuvra
