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
        ]
        for source, name in cases:
            with self.subTest(source=source):
                self.assertIn(name, names_of(source))

    def test_names_that_cannot_clash_are_left_out(self):
        source = '''
            namespace kuvra {
            void Widget::paintEvent(QPaintEvent *event) { int local = 0; }
            Widget::Widget(QWidget *parent) : QWidget(parent) {}
            TEST_F(WidgetTest, Paints) { int inside = 1; }
            }
            using namespace std::chrono_literals;
        '''
        names = names_of(source)
        for name in ('paintEvent', 'Widget', 'local', 'inside', 'TEST_F', 'WidgetTest'):
            self.assertNotIn(name, names)

    def test_same_alias_twice_does_not_clash_but_another_meaning_does(self):
        a = names_of('namespace { using Json = nlohmann::json; int one() { return 1; } }')
        b = names_of('namespace { using Json = nlohmann::json; int two() { return 2; } }')
        c = names_of('namespace { using Json = QJsonValue; }')
        self.assertFalse(unity_groups._clash(dict(a), b))
        self.assertTrue(unity_groups._clash(dict(a), c))

    def test_unpaired_braces_leave_the_file_alone(self):
        self.assertIsNone(names_of('namespace { int f() { return 1; }'))


class Batches(unittest.TestCase):
    def test_files_sharing_a_helper_never_share_a_batch(self):
        folder = tempfile.mkdtemp()
        texts = {
            'a.cpp': 'namespace { int text(int v) { return v; } }',
            'b.cpp': 'namespace { int text(long v) { return 2; } }',  # an overload in waiting
            'c.cpp': 'namespace { int other() { return 3; } }',
            'd.cpp': 'namespace { int f( { }',  # not understood: alone
        }
        manifest = os.path.join(folder, 'sources.txt')
        with open(manifest, 'w') as f:
            for name, text in texts.items():
                path = os.path.join(folder, name)
                with open(path, 'w') as source:
                    source.write(text)
                f.write(f'lib\t{path}\n')
        output = os.path.join(folder, 'batches.txt')
        sys.argv = ['unity_groups.py', manifest, output, '8']
        unity_groups.main()
        with open(output) as f:
            batches = [line.rstrip('\n').split('\t') for line in f if line.strip()]
        batch_of = {os.path.basename(path): number for _, number, path in batches}
        self.assertEqual(batch_of.get('a.cpp'), batch_of.get('c.cpp'))
        self.assertNotIn('b.cpp', batch_of)  # alone in its batch: compiled on its own
        self.assertNotIn('d.cpp', batch_of)


if __name__ == '__main__':
    unittest.main()
