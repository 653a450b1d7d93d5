#!/usr/bin/env python3
"""What the unity grouping must get right: every file-scope name a batch could see twice is
found (a miss is a quiet overload or a redefinition), and names that cannot clash do not keep
files apart (every file would compile alone)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_groups  # noqa: E402


def names_of(source):
    with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as f:
        f.write(source)
    try:
        return unity_groups.file_local_names(f.name)
    finally:
        os.unlink(f.name)


class FileLocalNames(unittest.TestCase):
    def test_declarations_found(self):
        cases = [
            ('namespace kuvra { namespace { std::string text(const QString &v) { return {}; } } }', 'text'),
            ('namespace { constexpr int kGap = 8; }', 'kGap'),
            ('namespace { constexpr int MAX = 3; }', 'MAX'),  # upper case, yet not a macro's use
            ('namespace { const QString kName("x"); }', 'kName'),
            ('static int counter = 0;', 'counter'),
            ('namespace { struct Rig { int a; }; }', 'Rig'),
            ('namespace { enum class Kind { a, b }; }', 'Kind'),
            ('namespace { template <typename T> T twice(T v) { return v + v; } }', 'twice'),
            ('namespace { [[noreturn]] void fail(const char *what) { throw what; } }', 'fail'),
            # digit separators are not character literals
            ("namespace { constexpr long big = 1'000; int after() { return 1; } }", 'after'),
            # a string holding a brace does not open a body
            ('namespace { const char *open = "{"; int later() { return 0; } }', 'later'),
            ('namespace kuvra { QString exported(int v) { return {}; } }', 'exported'),
            ('namespace { enum Page { listPage, emptyPage = 3 }; }', 'emptyPage'),
            ('extern "C" { int fromC(void) { return 0; } }', 'fromC'),
            # every name of a declaration of several
            ('namespace { constexpr int kGap = 8, kLimit = 5; }', 'kGap kLimit'),
            ('static int first, second;', 'first second'),
            ('namespace { const char *open = "(", *close = ")"; }', 'open close'),
            ('namespace { int counts[3], total; }', 'counts total'),
            ('namespace { std::map<int, int> byId, byName; }', 'byId byName'),
            ('namespace { bool early = a < b, late = c > d; }', 'early late'),  # no template arguments
            ('namespace { typedef int Cents, *CentsPointer; }', 'Cents CentsPointer'),
            ('namespace { typedef void (*Callback)(int); }', 'Callback'),
            ('namespace { using std::min, std::max; }', 'min max'),
            ('namespace { struct { int gap; } config, *current; }', 'config current'),
            # the name before the parameters, past template arguments and attributes
            ('namespace { std::function<int()> openerOf(int shop) { return {}; } }', 'openerOf'),
            ('namespace { template <typename T = QWidget> T *shown(QWidget *root) { return {}; } }', 'shown'),
            ('__attribute__((no_sanitize("vptr"))) QObject *roleFactory(const QString &) { return {}; }', 'roleFactory'),
            # literals with an encoding prefix are literals, whatever they hold
            ("namespace { char8_t kMark = u8'x'; int later() { return 0; } }", 'later'),
            ('namespace { const char16_t *kOpen = u"{"; int later() { return 0; } }', 'later'),
            ('namespace { wchar_t kQuote = L\'"\'; int later() { return 0; } }', 'later'),
            ('namespace { const char32_t *kText = U"it\'s"; int later() { return 0; } }', 'later'),
            ('namespace { const char8_t *kRaw = u8R"(a "quoted" } text)"; int later() { return 0; } }', 'later'),
            # the namespaces a file opens
            ('namespace kuvra::testing { int spin() { return 1; } }', 'kuvra testing spin'),
            # the enumerators of an enum whose name follows an attribute
            *[(f'enum {attribute} Rounding {{ exact, round = 2 }};', 'Rounding exact round')
              for attribute in ('__attribute__((packed))', '[[deprecated]]', 'alignas(4)')],
        ]
        for source, names in cases:
            with self.subTest(source=source):
                found = names_of(source)
                for name in names.split():
                    self.assertIn(name, found)

    def test_names_that_cannot_clash_are_left_out(self):
        source = '''
            namespace kuvra {
            void Widget::paintEvent(QPaintEvent *event) { int local = 0; }
            Widget::Widget(QWidget *parent) : QWidget(parent) {}
            TEST_F(WidgetTest, Paints) { int inside = 1; }
            struct Widget::Private { int hidden = 0; };
            enum class Kind { scoped };
            Row::Row(int cells) : cells_{cells}, shown_(false) {}
            static_assert(sizeof(Row) > 0);
            }
            using namespace std::chrono_literals;
        '''
        names = names_of(source)
        for name in ('paintEvent', 'Widget', 'local', 'inside', 'TEST_F', 'WidgetTest', 'hidden', 'scoped', 'cells_',
                     'shown_', 'static_assert'):
            self.assertNotIn(name, names)

    def test_same_alias_twice_does_not_clash_but_another_meaning_does(self):
        a = unity_groups.parse_source('namespace { using Json = nlohmann::json; int one() { return 1; } }')
        b = unity_groups.parse_source('namespace { using Json = nlohmann::json; int two() { return 2; } }')
        c = unity_groups.parse_source('namespace { using Json = QJsonValue; }')
        d = unity_groups.parse_source('Json parsed() { return {}; }')
        self.assertFalse(unity_groups._clash(a, b))
        self.assertTrue(unity_groups._clash(a, c))
        self.assertTrue(unity_groups._clash(a, d))  # d's Json is another one, alone

    def test_unpaired_braces_leave_the_file_alone(self):
        self.assertIsNone(names_of('namespace { int f() { return 1; }'))


def batches_of(files, batch_size=8):
    """Groups the files (name: text, in the target's order) as the build does; the batch number
    of each file, None for one that compiles alone."""
    folder = tempfile.mkdtemp()
    manifest = os.path.join(folder, 'sources.txt')
    with open(manifest, 'w') as f:
        for name, text in files.items():
            path = os.path.join(folder, name)
            with open(path, 'w') as source:
                source.write(text)
            if name.endswith('.cpp'):
                f.write(f'lib\t{path}\n')
    output = os.path.join(folder, 'batches.txt')
    sys.argv = ['unity_groups.py', manifest, output, str(batch_size)]
    with open(os.devnull, 'w') as quiet:
        stdout, sys.stdout = sys.stdout, quiet
        try:
            unity_groups.main()
        finally:
            sys.stdout = stdout
    with open(output) as f:
        rows = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    batch_of = {os.path.basename(path): (int(number), index) for index, (_, number, path) in enumerate(rows)}
    return {name: batch_of.get(name) for name in files if name.endswith('.cpp')}


AMOUNT_HEADER = 'namespace kuvra { QString amountText(double value); }'
CALLS_AMOUNT = '#include "amount.h"\nnamespace kuvra { QString total() { return amountText(1500); } }'


class Batches(unittest.TestCase):
    def test_no_batch_changes_what_a_name_means(self):
        # (what, files in the target's order, pairs that may share a batch, pairs that may not)
        cases = [
            ('an overload in waiting: a file-local helper beside a call that would pick it',
             {'amount.h': AMOUNT_HEADER,
              'helper.cpp': 'namespace kuvra { namespace { QString amountText(int v) { return {}; } } }',
              'call.cpp': CALLS_AMOUNT},
             [], [('helper.cpp', 'call.cpp')]),
            ('the same, the call first',
             {'amount.h': AMOUNT_HEADER, 'call.cpp': CALLS_AMOUNT,
              'helper.cpp': 'namespace kuvra { namespace { QString amountText(int v) { return {}; } } }'},
             [], [('call.cpp', 'helper.cpp')]),
            ('a function of a named namespace that no header declares is an overload too',
             {'amount.h': AMOUNT_HEADER,
              'helper.cpp': '#include "amount.h"\nnamespace kuvra { QString amountText(int v) { return {}; } }',
              'call.cpp': CALLS_AMOUNT},
             [], [('helper.cpp', 'call.cpp')]),
            ('the definition of the function its header declares adds nothing',
             {'amount.h': AMOUNT_HEADER,
              'amount.cpp': '#include "amount.h"\nnamespace kuvra { QString amountText(double v) { return {}; } }',
              'call.cpp': CALLS_AMOUNT},
             [('amount.cpp', 'call.cpp')], []),
            ('...nor does an operator its header declares',
             {'row.h': 'namespace kuvra { QDebug operator<<(QDebug debug, const Row &row); }',
              'row.cpp': '#include "row.h"\nnamespace kuvra { QDebug operator<<(QDebug d, const Row &r) { return d; } }',
              'other.cpp': 'int other() { return 1; }'},
             [('row.cpp', 'other.cpp')], []),
            ('two helpers of one name',
             {'a.cpp': 'namespace { int text(int v) { return v; } }',
              'b.cpp': 'namespace { int text(long v) { return 2; } }'},
             [], [('a.cpp', 'b.cpp')]),
            ('an enumerator of an unscoped enum',
             {'pages.cpp': 'namespace { enum Page { listPage, emptyPage }; }',
              'call.cpp': 'int first() { return listPage; }'},
             [], [('pages.cpp', 'call.cpp')]),
            ('a name only in a comment or a string, or a member of the same name, is no use',
             {'helper.cpp': 'namespace { int total() { return 1; } }',
              'other.cpp': '// total() adds up\nconst char *label = "total";\nint sum(Row r) { return r.total + r.p->total; }'},
             [('helper.cpp', 'other.cpp')], []),
            ('a using-directive reaches no file after it in its batch',
             {'directive.cpp': 'namespace kuvra { namespace { using namespace styles; } }',
              'after.cpp': 'int after() { return 1; }',
              'later.cpp': 'int later() { return 2; }'},
             [('after.cpp', 'later.cpp')], [('directive.cpp', 'after.cpp'), ('directive.cpp', 'later.cpp')]),
            ('...it may close a batch',
             {'before.cpp': 'int before() { return 2; }',
              'directive.cpp': 'using namespace kuvra;\nint main() { return 0; }'},
             [('before.cpp', 'directive.cpp')], []),
            ('...as does a using-enum-declaration',
             {'directive.cpp': 'namespace { using enum Kind; }',
              'after.cpp': 'int after() { return 1; }'},
             [], [('directive.cpp', 'after.cpp')]),
            ('...and a directive in a function reaches nothing',
             {'before.cpp': 'int before() { return 2; }',
              'directive.cpp': 'int main() { using namespace kuvra; return 0; }',
              'after.cpp': 'int after() { return 1; }'},
             [('before.cpp', 'directive.cpp'), ('directive.cpp', 'after.cpp')], []),
            *[(f'...also after a macro call with no semicolon: {macro} {directive}',
               {'directive.cpp': f'{macro}\n{directive}\nint rows() {{ return 1; }}',
                'after.cpp': 'int after() { return 1; }'},
               [], [('directive.cpp', 'after.cpp')])
              for macro, directive in (('Q_DECLARE_METATYPE(Row)', 'using namespace styles;'),
                                       ('Q_LOGGING_CATEGORY(lcSync, "kuvra.sync")', 'using namespace styles;'),
                                       ('Q_DECLARE_METATYPE(Row)', 'using enum Kind;'))],
            ('a literal namespace may reach the others',
             {'literals.cpp': 'using namespace std::chrono_literals;\nauto wait() { return 5s; }',
              'after.cpp': 'int after() { return 1; }'},
             [('literals.cpp', 'after.cpp')], []),
            ('a macro, a pragma or an operator keeps its file alone',
             {'plain.cpp': 'int plain() { return 1; }',
              'define.cpp': '#define LIMIT 3\nint limit() { return LIMIT; }',
              'pragma.cpp': '#pragma GCC diagnostic ignored "-Wshadow"\nint quiet() { return 1; }',
              'operator.cpp': 'namespace kuvra { bool operator==(const Row &a, const Row &b) { return true; } }',
              'to_json.cpp': 'namespace kuvra { void to_json(Json &json, const Row &row) { } }',
              'braces.cpp': 'namespace { int f( { }'},
             [], [('plain.cpp', 'define.cpp'), ('plain.cpp', 'pragma.cpp'), ('plain.cpp', 'operator.cpp'), ('plain.cpp', 'to_json.cpp'),
                  ('plain.cpp', 'braces.cpp')]),
            # A word with no parentheses before a declaration is a macro whose expansion the reading
            # does not know: `QT_BEGIN_NAMESPACE class QTimer;` reads as no declaration. What the
            # reading does not classify could declare any name or hold a directive.
            ('a statement the reading does not classify keeps its file alone',
             {'plain.cpp': 'int plain() { return 1; }',
              'unread.cpp': 'QT_BEGIN_NAMESPACE\nclass QTimer;\nQT_END_NAMESPACE\nint unread() { return 2; }'},
             [], [('plain.cpp', 'unread.cpp')]),
            ('...as does an attribute the reading does not take apart',
             {'plain.cpp': 'int plain() { return 1; }',
              'unread.cpp': 'int counter __attribute__((unused)) = 0;'},
             [], [('plain.cpp', 'unread.cpp')]),
            ('...and an anonymous union, whose members are names of its scope',
             {'union.cpp': 'static union { float narrow; double wide; };\nint f() { return 1; }',
              'call.cpp': 'double g() { return wide; }'},
             [], [('union.cpp', 'call.cpp')]),
            ('a namespace a file opens is a name it declares',
             {'support.h': 'namespace kuvra::testing { int spin(); }',
              'support.cpp': 'namespace kuvra::testing { int wait() { return 1; } }',
              'rig.cpp': 'namespace kuvra { class Rig : public testing::Test {}; }',
              'global.cpp': 'namespace kuvra { class Both : public ::testing::Test {}; }',
              'seen.cpp': '#include "support.h"\nnamespace kuvra { int twice() { return testing::spin() * 2; } }'},
             # `::testing` is the global one; a file whose header opens it sees it already
             [('support.cpp', 'global.cpp'), ('support.cpp', 'seen.cpp')], [('support.cpp', 'rig.cpp')]),
            ('...and `::testing` finds one inside an anonymous namespace',
             {'anonymous.cpp': 'namespace { namespace testing { int spin() { return 1; } } }',
              'global.cpp': 'namespace kuvra { class Both : public ::testing::Test {}; }'},
             [], [('anonymous.cpp', 'global.cpp')]),
            *[(f'an enumerator of an enum named after an attribute: {attribute}',
               {'rounding.cpp': f'enum {attribute} Rounding {{ exact, round }};',
                'call.cpp': '#include <cmath>\ndouble half(double v) { return round(v); }'},
               [], [('rounding.cpp', 'call.cpp')])
              for attribute in ('__attribute__((packed))', '[[deprecated]]', 'alignas(4)')],
            ('a PrintTo of a type of its namespace is found by GoogleTest, as to_json by nlohmann-json',
             {'plain.cpp': 'int plain() { return 1; }',
              'printer.cpp': 'namespace kuvra { void PrintTo(const Row &row, std::ostream *out) { } }'},
             [], [('plain.cpp', 'printer.cpp')]),
        ]
        for what, files, together, apart in cases:
            with self.subTest(what):
                batch_of = batches_of(files)
                for first, second in together:
                    self.assertIsNotNone(batch_of[first], first)
                    self.assertEqual(batch_of[first][0], batch_of[second][0], (first, second))
                for first, second in apart:
                    # Apart: another batch, or alone; or, for a using-directive, ahead of it.
                    a, b = batch_of[first], batch_of[second]
                    shared = a is not None and b is not None and a[0] == b[0]
                    if shared and 'directive' in first:
                        self.assertLess(b[1], a[1], (first, second))
                    else:
                        self.assertFalse(shared, (first, second))


if __name__ == '__main__':
    unittest.main()
