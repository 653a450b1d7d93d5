#!/usr/bin/env python3
"""Groups each target's source files into unity batches in which no file can change which
declaration a name of another file finds.

A unity batch compiles several .cpp files as one translation unit, one after the other, so what a
file declares at namespace scope is in view of every file after it. A file finds the same
declarations in its batch as compiled alone, as far as the .cpp files themselves go, when:

- no file uses a name that another file of its batch declares at namespace scope: a helper in an
  anonymous namespace, a static, a constant (each name of a declaration of several: `static int
  first, second;`), a type, an alias or a typedef, an enumerator of an unscoped enum (attributes
  before its name or not: `enum __attribute__((packed)) Rounding {...}`), a using-declaration
  (each name of one), a namespace it opens (`namespace kuvra::testing` declares `kuvra` and
  `testing`), a function of a named namespace (it is an overload in waiting just as a file-local
  one is, unless it is the definition of a function a header the file includes declares: the
  same namespace, name and parameter types); and every name among the arguments of a macro's
  call, as what it declares is not known, save the tests' and the benchmarks' macros (`TEST_F`,
  `BENCHMARK`...). A use is an identifier anywhere in the file's text outside comments and
  literals (with their encoding prefixes: `u8'x'`, `L"..."`, `u8R"(...)"`), save a member after
  `.` or `->` (unless a `<` or `::` follows it); either order counts (a template's call is looked
  up again at the batch's end, through its arguments' namespaces). A name too many only keeps
  two files apart. The same alias, or the same namespace, twice is allowed; so is a namespace
  that a header the user includes opens already, and a namespace inside a named one against a name
  the user only writes after a leading `::` (`::testing::Test`), which only the global
  namespace's names can change. A file's headers are found beside it, in the build's include
  folder (`pos/application/pos_cart.h` is `packages/pos/src/application/pos_cart.h`), or else
  as the one header of the tree whose path ends with the name.
- a using-directive at namespace scope (`using namespace styles;`, inside the file's own
  namespaces too, and after a macro's call with no `;`; `using enum` alike) is in its batch's
  last file, with nothing after it. One of a literal namespace (`std::chrono_literals` and the
  like) only makes suffixes usable and may stay anywhere.
- a file that defines or undefines a macro or sets a `#pragma` (save `#pragma once`), or declares
  outside a class an operator, or a function that the libraries' templates look up through
  their arguments, compiles alone, unless it defines one that a header it includes declares: a
  macro reaches into headers this reading does not see, and such a function is used without its
  name being written. Those functions (outside an anonymous namespace, which a lookup through
  arguments does not enter) are GoogleTest's printers (`PrintTo`, `AbslStringify`); the standard
  library's customisation points (`swap`, `begin`, `end`, `cbegin`, `cend`, `rbegin`, `rend`,
  `crbegin`, `crend`, `size`, `ssize`, `data`, `empty`, `iter_move`, `iter_swap`, `get` for
  structured bindings, `make_error_code`, `make_error_condition`); Qt's `qHash`; nlohmann-json's
  `to_json` and `from_json`.
- the reading fails closed: a statement at namespace scope joins it only when every token of it
  is read into one of the forms below and every name it declares is recorded. Anything else
  sends its file to compile alone, with the reason printed: what it does not understand could
  declare any name or hold a directive. That includes a head with no name where one declares
  something (`static union { float narrow; double wide; };`, whose members are names of its
  scope), an attribute or specifier the forms do not take (`int counter __attribute__((unused))
  = 0;`), and any token left over. The forms are an empty statement; a using-directive, a
  using-enum-declaration, an alias, or a using-declaration of one or more names; a namespace
  alias; a `static_assert`; a class, union or enum, declared or defined, template or not,
  attributes after its key, with the declarators after it (`struct {...} config;`), and an
  unscoped enum's enumerators (each a name, its attributes and its value); variables, typedefs or
  functions declared, each declarator with its pointers, references, arrays, parentheses
  (`typedef void (*Callback)(int);`) and initialiser (`= ...`, `(...)`, `{...}`); a function
  defined (with a trailing return type, `= default` or `= delete`, a member defined out of its
  class, a constructor with its member initialisers); a concept; an explicit instantiation; a
  macro's call: an upper-case name and its parentheses, followed by a `;`, a body, calls on what
  it gives (`BENCHMARK(f)->Unit(...);`) or by the next statement.

Files are taken in their target's order; each joins the first batch of its target that has room,
holds no file it clashes with and does not end with a using-directive.

Not covered: headers. A batch sees every header any earlier file of it included, so a header one
file includes and another does not can add a declaration (an overload) to the other's view; and
a template is instantiated at the batch's end, where a later file's functions of other names
than the ones above are in view of the lookups it makes through its arguments. Nor what a
macro's call declares beyond the names among its arguments: a name it builds by pasting them,
which no file writes, or a directive or an operator its expansion holds (save those of
`Q_DECLARE_OPERATORS_FOR_FLAGS`). Nor an explicit specialization of another namespace's template
(`template <> struct std::hash<Row>`), which declares no name: a later file of its batch that
tests whether it exists (a SFINAE check) sees it.

Input (argument 1): lines "target<TAB>source", sources in the target's order.
Output (argument 2): lines "target<TAB>batch<TAB>source" for every source that joins a batch of
two or more; the others are left out and compile alone.
Argument 3: the most files in one batch.
Arguments 4...: the build's include folders whose entries link to the packages' header folders.
"""
import os
import re
import sys
from collections import OrderedDict

_DECLARED_AFTER_KEYWORD = re.compile(r'\b(?:struct|class|union|enum(?:\s+class)?|namespace)\s+(\w+)\b(?!\s*::)')
_MACRO_CALL = re.compile(r'\b(Q_DECLARE_METATYPE|Q_DECLARE_TYPEINFO|Q_DECLARE_FLAGS|Q_DECLARE_OPERATORS_FOR_FLAGS)\s*\(([^)]*)\)')
# Macros whose declarations no other file can name: GoogleTest's tests and their instances, and
# the benchmarks'.
_TEST_MACRO = re.compile(r'(?:TEST|TEST_F|TEST_P|TYPED_TEST\w*|INSTANTIATE_\w+|KUVRA_BOTH_\w+|BENCHMARK\w*)$')
# Functions that templates of the libraries the tree uses look for through their arguments'
# namespaces: GoogleTest's printers; the standard library's customisation points (swap, the range
# access functions, iterator customisations, `get` for structured bindings, error codes of an
# enum); Qt's hash; nlohmann-json's conversions.
_FOUND_BY_TEMPLATES = {
    'PrintTo', 'AbslStringify',
    'swap', 'begin', 'end', 'cbegin', 'cend', 'rbegin', 'rend', 'crbegin', 'crend', 'size', 'ssize', 'data',
    'empty', 'iter_move', 'iter_swap', 'get', 'make_error_code', 'make_error_condition',
    'qHash',
    'to_json', 'from_json',
}
_KEYWORDS = {
    'return', 'if', 'for', 'while', 'switch', 'sizeof', 'decltype', 'alignof', 'noexcept',
    'operator', 'const', 'constexpr', 'static', 'inline', 'template', 'typename', 'public',
    'private', 'protected', 'default', 'delete', 'override', 'final', 'explicit', 'auto', 'void',
    'int', 'bool', 'char', 'double', 'float', 'long', 'unsigned', 'signed', 'short', 'extern',
    'thread_local', 'mutable', 'volatile', 'struct', 'class', 'enum', 'union', 'using', 'namespace',
    'true', 'false', 'nullptr', 'case', 'do', 'else', 'try', 'catch', 'throw', 'new', 'this',
}


# Comments, literals with their encoding prefix (u8'x', L"..."), and numbers (whose digit
# separators are no character literals: 1'000; none starts inside a word, as the 8 of u8), each as
# one token.
_TOKEN = re.compile(r"""//[^\n]*|/\*.*?(?:\*/|\Z)|(?<!\w)\.?\d(?:[eEpP][+-]|'?[\w.])*"""
                    r"""|(?<!\w)(?:u8|[uUL])?(?:"(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?)""",
                    re.S)
_RAW_STRING = re.compile(r'(?<!\w)(?:u8|[uUL])?R"([^()\\\s]{0,16})\((?:.|\n)*?\)\1"')


def _blank(m):
    token = m.group(0)
    if token.startswith('//'):
        return ''
    if token.startswith('/*'):
        return ' ' + '\n' * token.count('\n')
    literal = re.match(r'(?:u8|[uUL])?(["\'])', token)
    if literal:
        return literal.group(1) * 2
    return token


def _strip(text):
    """The text without comments, string and character literals; and its preprocessor lines, as
    a list of what each one says, continuation lines joined."""
    text = _RAW_STRING.sub('""', text)
    text = _TOKEN.sub(_blank, text)
    lines = re.sub(r'\[\[[^\]]*\]\]', ' ', text).split('\n')
    code, directives, continued = [], [], False
    for line in lines:
        if continued or line.lstrip().startswith('#'):
            if continued:
                directives[-1] += ' ' + line.rstrip().rstrip('\\')
            else:
                directives.append(line.strip().rstrip('\\'))
            continued = line.rstrip().endswith('\\')
            code.append('')
        else:
            code.append(line)
    return '\n'.join(code), directives


def _file_scope(text):
    """What a file declares at namespace scope, as (namespace, text, bodies) pieces: every named
    namespace (and `extern "C"` block) opened and the anonymous ones ('' in the namespace's path)
    with them. In a piece's text each body of a function, class or enum, or braced initialiser,
    is an empty pair of braces; bodies holds what each held, in order. With them, the path of
    every namespace opened. None when the braces do not pair up (a file this reading does not
    understand)."""
    pieces, scope, bodies, opened = [], [], [], set()
    opens = re.compile(r'(?<![\w])(?:namespace(\s+[\w:]+)?|(extern)\s*"")\s*\{|[{}]')
    stack = []  # 'namespace' or 'body' for each open brace
    path = []  # the names of the namespaces open, one entry per namespace brace
    depth = 0  # how many of the open braces are not namespaces
    body_start = 0

    def current_path():
        return tuple(name for part in path for name in part if name is not None)

    def close_piece():
        pieces.append((current_path(), ''.join(scope), list(bodies)))
        scope.clear()
        bodies.clear()

    at = 0
    for m in opens.finditer(text):
        if depth == 0:
            scope.append(text[at:m.start()])
        at = m.end()
        token = m.group(0)
        if token == '}':
            if not stack:
                return None
            kind = stack.pop()
            if kind == 'namespace':
                close_piece()
                path.pop()
            else:
                depth -= 1
                if depth == 0:
                    scope.append('}')
                    bodies.append(text[body_start:m.start()])
        elif token != '{' and depth == 0:
            close_piece()
            stack.append('namespace')
            if m.group(2):
                path.append((None,))  # extern "C": the namespace it stands in
            else:
                path.append(tuple(m.group(1).strip().split('::')) if m.group(1) else ('',))
                opened.add(current_path())
        else:
            if depth == 0:
                scope.append('{')
                body_start = m.end()
            stack.append('body')
            depth += 1
    if stack:
        return None
    scope.append(text[at:])
    close_piece()
    return pieces, opened


def _namespace_meanings(opened):
    """The names of the namespaces opened (paths), each with its meaning: `namespace a::b`."""
    meanings = {}
    for path in opened:
        for end in range(1, len(path) + 1):
            if path[end - 1]:
                meanings.setdefault(path[end - 1], set()).add('namespace ' + '::'.join(path[:end]))
    return meanings


def _parameters(statement):
    """A function declaration's parameter types, their names and default arguments left out;
    None when the statement is not read as one."""
    start = statement.find('(')
    if start < 0:
        return None
    depth, end = 0, None
    for i in range(start, len(statement)):
        if statement[i] in '([':
            depth += 1
        elif statement[i] in ')]':
            depth -= 1
            if depth == 0:
                end = i
                break
    if end is None:
        return None
    parameters, depth, current = [], 0, ''
    for c in statement[start + 1:end] + ',':
        if c in '(<[':
            depth += 1
        elif c in ')>]':
            depth -= 1
        if c == ',' and depth == 0:
            parameters.append(current)
            current = ''
        else:
            current += c
    types = []
    for parameter in parameters:
        tokens = re.findall(r'\w+|::|\S', parameter.split('=')[0])
        # The last word is the parameter's name when what comes before it still names a type.
        if len(tokens) >= 2 and re.fullmatch(r'[A-Za-z_]\w*', tokens[-1]) and tokens[-1] not in _KEYWORDS \
                and tokens[-2] != '::' \
                and any(re.fullmatch(r'\w+', t) and t not in ('const', 'volatile', 'struct', 'class', 'enum',
                                                            'typename') for t in tokens[:-1]):
            tokens = tokens[:-1]
        types.append(' '.join(tokens))
    return tuple(t for t in types if t not in ('', 'void'))


def _operator_free(statement):
    """Whether a statement at namespace scope declares an operator (not a member defined out of
    its class, nor a function whose name merely begins with "operator")."""
    return re.search(r'(?<![\w:])operator\b|\bQ_DECLARE_OPERATORS_FOR_FLAGS\b', statement) is not None


def _literal_namespace(name):
    return re.fullmatch(r'(?:::)?(?:\w+::)*\w*literals', name.replace(' ', '')) is not None


# An identifier, with the member access or the `::` before it and a `<` or `::` after it, if any.
_IDENTIFIER = re.compile(r'(->|\.\.\.|\.|::)?\s*\b([A-Za-z_]\w*)((?=\s*(?:<|::)))?')
# What ends the text before a `::` that qualifies a name (a namespace, a class, template
# arguments, decltype(...)): a `::` after anything else starts at the global namespace.
_QUALIFIER_END = re.compile(r'(?:\b([A-Za-z_]\w*)|[>)])\s*$')


def _uses(code):
    """Every identifier of the code, save a member named after `.` or `->` (looked up in its
    class alone) unless a `<` or `::` follows it (then it is looked up where it stands too); and
    apart, the names only ever written after a leading `::` (`::testing::Test`), which only
    the global namespace's declarations can change."""
    used, global_only = set(), set()
    for m in _IDENTIFIER.finditer(code):
        if m.group(1) in ('.', '->') and m.group(3) is None:
            continue
        before = _QUALIFIER_END.search(code, max(0, m.start() - 64), m.start()) if m.group(1) == '::' else None
        leading = m.group(1) == '::' and (before is None or (before.group(1) or '') in _RESERVED)
        (global_only if leading else used).add(m.group(2))
    return used, global_only - used


# The namespace-scope text as tokens: a body (already emptied) is one token `{}`, a blanked
# literal one `""` or `''`.
_SCOPE_TOKEN = re.compile(r"""\{\s*\}|""|''|::|->|\.\.\.|\.?\d(?:[eEpP][+-]|'?[\w.])*|\w+|\S""")
_NAME = re.compile(r'[A-Za-z_]\w*')
_RESERVED = set('''
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
    extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
    nullptr operator or or_eq private protected public register reinterpret_cast requires return
    short signed sizeof static static_assert static_cast struct switch template this thread_local
    throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
    xor xor_eq __attribute__ __declspec __extension__ __int128'''.split())
_SPECIFIERS = {'static', 'inline', 'constexpr', 'consteval', 'constinit', 'const', 'volatile', 'extern',
               'thread_local', 'typedef', '__extension__'}
_BUILTIN_TYPES = {'void', 'bool', 'char', 'wchar_t', 'char8_t', 'char16_t', 'char32_t', 'short', 'int',
                  'long', 'signed', 'unsigned', 'float', 'double', 'auto', '__int128'}
_ATTRIBUTES = {'__attribute__', '__declspec', 'alignas'}
_FUNCTION_QUALIFIERS = {'const', 'volatile', '&', 'override', 'final'}


def _is_name(token):
    return _NAME.fullmatch(token) is not None and token not in _RESERVED


class _Unread(Exception):
    """A statement at namespace scope that the reading does not classify."""


class _Statement:
    """What one statement at namespace scope declares."""

    def __init__(self):
        self.text = ''  # as written, for the checks that read a statement whole
        # (name, the text its signature is read from, whether a parenthesis follows the name)
        self.declarators = []
        self.names = []  # other names declared: a class's, a concept's, a macro's arguments...
        self.aliases = {}  # name: meaning, of an alias or a using-declaration
        self.directive = None  # the namespace of a using-directive, or the enum of a using-enum
        self.using_enum = False
        self.using_operator = False  # a using-declaration of an operator


class _ScopeReader:
    """Reads the statements of a namespace-scope text one by one. Each must be one of the forms
    the methods below read, to its end; anything else raises _Unread. Where a form is ambiguous
    the reading errs toward a name too many: a comma splits declarators unless it lies inside
    parentheses, brackets or template arguments."""

    def __init__(self, text, bodies=()):
        """text: a namespace-scope text whose bodies are empty braces; bodies: what each held, in
        order (read where it declares names: an unscoped enum's)."""
        self.text = text
        matches = list(_SCOPE_TOKEN.finditer(text))
        self.tokens = ['{}' if m.group(0)[0] == '{' else m.group(0) for m in matches]
        self.spans = [m.span() for m in matches]
        self.at = 0
        at_body = [i for i, token in enumerate(self.tokens) if token == '{}']
        if len(at_body) != len(bodies):
            raise _Unread('braces this reading does not pair')
        self.bodies = dict(zip(at_body, bodies))

    def source(self, start, end):
        """The text of tokens start to end (not included), spaces as written."""
        return self.text[self.spans[start][0]:self.spans[end - 1][1]] if end > start else ''

    def peek(self, ahead=0):
        i = self.at + ahead
        return self.tokens[i] if i < len(self.tokens) else ''

    def take(self, *expected):
        token = self.peek()
        if not token or (expected and token not in expected):
            raise _Unread
        self.at += 1
        return token

    def name(self):
        if not _is_name(self.peek()):
            raise _Unread
        return self.take()

    def statements(self):
        while self.at < len(self.tokens):
            start = self.at
            try:
                statement = self.statement()
            except _Unread:
                # From its start to the token the reading stopped at.
                quoted = re.sub(r'\s+', ' ', self.source(start, min(len(self.tokens), self.at + 1)))
                raise _Unread(quoted if len(quoted) <= 60 else quoted[:57] + '...') from None
            statement.text = self.source(start, self.at)
            yield statement

    def group(self):
        """A parenthesised or bracketed group, with what it holds."""
        if self.peek() not in ('(', '['):
            raise _Unread
        closing = []
        while True:
            token = self.take()
            if token in ('(', '['):
                closing.append(')' if token == '(' else ']')
            elif token in (')', ']', ';'):
                if not closing or token != closing.pop():
                    raise _Unread
            if not closing:
                return

    def angles(self, in_expression=False):
        """Template arguments from their `<` to the matching `>`. In an expression, a `<` is a
        comparison when an `=` comes before its `>`: a declarator after a comma is followed by
        `=`, `,`, `;`, `(`, `[` or `{}`, never by `>`, so what this reads as arguments holds no
        declarator."""
        self.take('<')
        depth = 1
        while depth:
            token = self.peek()
            if token in ('(', '['):
                self.group()
                continue
            if not token or token in (';', ')', ']') or (in_expression and token == '='):
                raise _Unread
            depth += {'<': 1, '>': -1}.get(token, 0)
            self.take()

    def template_arguments_follow(self):
        mark = self.at
        try:
            self.angles(in_expression=True)
            return True
        except _Unread:
            return False
        finally:
            self.at = mark

    def skip_to(self, *stops, in_expression=True):
        """Tokens up to one of the stops outside parentheses, brackets and template arguments;
        at least one."""
        start = self.at
        while self.peek() not in stops:
            token = self.peek()
            if token in ('(', '['):
                self.group()
            elif token in (')', ']', ';') or not token:
                raise _Unread
            elif token == '<' and self.at > start and re.fullmatch(r'\w+|>', self.tokens[self.at - 1]) \
                    and (not in_expression or self.template_arguments_follow()):
                self.angles(in_expression)
            else:
                self.take()
        if self.at == start:
            raise _Unread

    def qualified_id(self):
        """[::] name [<...>] {:: name [<...>]}, the last part a name, `~name` or `operator...`:
        (the last part, whether qualified, 'name', 'destructor' or 'operator')."""
        qualified = False
        if self.peek() == '::':
            self.take()
            qualified = True
        while True:
            if qualified and self.peek() == 'template':
                self.take()
            if self.peek() == '~':
                self.take()
                return '~' + self.name(), qualified, 'destructor'
            if self.peek() == 'operator':
                self.take()
                return 'operator' + self.operator_symbol(), qualified, 'operator'
            part = self.name()
            if self.peek() == '<':
                self.angles()
            if self.peek() != '::' or self.peek(1) == '*':
                return part, qualified, 'name'
            self.take()
            qualified = True

    def operator_symbol(self):
        token = self.peek()
        if token in ('(', '['):
            self.take()
            return token + self.take(')' if token == '(' else ']')
        symbol = []  # up to the parameters, or the end of a using-declaration
        while self.peek() not in ('(', ',', ';'):
            if self.peek() in ('', '{}', ')') or len(symbol) == 8:
                raise _Unread
            symbol.append(self.take())
        if not symbol:
            raise _Unread
        return ''.join(symbol)

    def macro_call(self, statement):
        """NAME(...) of an upper-case name: alone, or followed by `;`, a body, or calls on what
        it gives (`BENCHMARK(f)->Unit(...);`). What a macro declares is not known: every name in
        its arguments counts, save for the tests' and benchmarks' macros."""
        name = self.take()
        start = self.at
        self.group()
        if self.peek() == '{}':
            self.take()
        elif self.peek() in ('->', '.'):
            while self.peek() in ('->', '.'):
                self.take()
                self.name()
                if self.peek() == '(':
                    self.group()
            self.take(';')
        elif self.peek() == ';':
            self.take()
        if not _TEST_MACRO.match(name):
            statement.names.extend(n for n in re.findall(r'\b[A-Za-z_]\w*', self.source(start, self.at))
                                   if n not in _KEYWORDS)
        return statement

    def using(self, statement, template):
        """A using-directive, a using-enum-declaration, an alias, or using-declarations."""
        start = self.at
        self.take('using')
        if self.peek() in ('namespace', 'enum'):
            kind = self.take()
            name_start = self.at
            self.qualified_id()
            statement.directive = re.sub(r'\s+', '', self.source(name_start, self.at))
            statement.using_enum = kind == 'enum'
            self.take(';')
            return statement
        if _is_name(self.peek()) and self.peek(1) == '=':
            name = self.take()
            self.take('=')
            self.skip_to(';', in_expression=False)
            if template:
                # An alias template cannot be declared twice.
                statement.names.append(name)
            else:
                statement.aliases[name] = re.sub(r'\s+', ' ', self.source(start, self.at))
            self.take(';')
            return statement
        while True:
            part = self.at
            if self.peek() == 'typename':
                self.take()
            name, qualified, kind = self.qualified_id()
            if kind == 'operator':
                statement.using_operator = True
            statement.aliases[name] = 'using ' + re.sub(r'\s+', ' ', self.source(part, self.at))
            if self.take(',', ';') == ';':
                return statement

    def statement(self):
        statement = _Statement()
        start = self.at
        token = self.peek()
        if token == ';':
            self.take()
            return statement
        if token == 'using':
            return self.using(statement, False)
        if token == 'static_assert':
            self.take()
            self.group()
            self.take(';')
            return statement
        if token == 'namespace':  # an alias: namespace fs = std::filesystem;
            self.take()
            statement.names.append(self.name())
            self.take('=')
            self.qualified_id()
            self.take(';')
            return statement
        if _is_name(token) and token.isupper() and self.peek(1) == '(':
            return self.macro_call(statement)
        if token == 'extern' and self.peek(1) == 'template':
            self.take()
        template = False
        while self.peek() == 'template':
            self.take()
            template = True
            if self.peek() == '<':
                self.angles()
        if template and self.peek() == 'using':
            return self.using(statement, True)
        if template and self.peek() == 'concept':
            self.take()
            statement.names.append(self.name())
            self.take('=')
            self.skip_to(';')
            self.take(';')
            return statement
        return self.declaration(statement, start)

    def declaration(self, statement, start):
        """Specifiers and a type, then declarators separated by commas up to a `;`, or one
        function declarator and its body."""
        builtin = named = class_key = False
        while True:
            token = self.peek()
            if token in _SPECIFIERS:
                self.take()
                if token == 'extern' and self.peek() == '""':
                    self.take()
            elif token in _ATTRIBUTES:
                self.take()
                self.group()
            elif token in _BUILTIN_TYPES and not named:
                self.take()
                builtin = True
            elif token == 'decltype' and not (builtin or named):
                self.take()
                self.group()
                named = True
            elif token in ('struct', 'class', 'union', 'enum') and not (builtin or named):
                # A class without a name and without declarators (an anonymous union, whose
                # members are names of this scope) is a head this reading does not take apart.
                class_key = 'named' if self.class_head(statement) else 'unnamed'
                named = True
            elif (token in ('typename', '::') or _is_name(token)) and not (builtin or named):
                mark = self.at
                if token == 'typename':
                    self.take()
                kind = self.qualified_id()[2]
                if kind != 'name' or (self.peek() == '(' and self.peek(1) not in ('*', '&')):
                    self.at = mark  # a constructor's, destructor's or conversion's name
                    break
                named = True
            else:
                break
        typed = builtin or named
        specified = self.at
        if class_key and self.peek() == ';':
            if class_key == 'unnamed':
                raise _Unread
            self.take()
            return statement
        first = True
        while True:
            declarator = self.at
            name, qualified, kind, function = self.declarator()
            if not typed and not (qualified and function):
                raise _Unread
            if not qualified and kind == 'name':
                signature = self.source(start, specified) + ' ' + self.source(declarator, self.at)
                statement.declarators.append((name, signature, function))
            if function and first and self.peek() in ('{}', ':'):
                if self.peek() == ':':
                    self.member_initialisers()
                self.take('{}')
                return statement
            if self.peek() == '=':
                self.take()
                self.skip_to(',', ';')
            elif self.peek() == '{}' and not function:
                self.take()
            if self.take(',', ';') == ';':
                return statement
            first = False

    def class_head(self, statement):
        """class-key [attributes] [name] [final] [: bases] [{}]; enum [class] [attributes] [name]
        [: type] [{}], an unscoped enum's enumerators read from its body. Whether it declares
        something of its own: a name, or an unscoped enum's enumerators."""
        key = self.take()
        scoped = key == 'enum' and self.peek() in ('class', 'struct')
        if scoped:
            self.take()
        while self.peek() in _ATTRIBUTES:
            self.take()
            self.group()
        named = False
        if self.peek() == '::' or (_is_name(self.peek()) and self.peek() != 'final'):
            name, qualified, kind = self.qualified_id()
            if kind != 'name':
                raise _Unread
            if not qualified:
                statement.names.append(name)
            named = True
        if self.peek() == 'final':
            self.take()
        if self.peek() == ':':
            self.take()
            self.skip_to('{}', ';', in_expression=False)
        if self.peek() == '{}':
            if key == 'enum' and not scoped:
                # Its enumerators are names of the scope the enum stands in.
                statement.names.extend(_ScopeReader(self.bodies[self.at]).enumerators())
                named = True
            self.take()
        return named

    def enumerators(self):
        """An enum's body: `name [attributes] [= value]`, separated by commas; their names."""
        names = []
        while self.peek():
            names.append(self.name())
            while self.peek() in _ATTRIBUTES:
                self.take()
                self.group()
            if self.peek() == '=':
                self.take()
                self.skip_to(',', '')
            if self.peek():
                self.take(',')
        return names

    def declarator(self):
        """Pointer and reference operators, then a name (or a declarator in parentheses), then
        arrays, a parameter list and what may follow one: (name, whether qualified, its kind,
        whether a parameter list follows the name itself)."""
        while True:
            if self.peek() in ('*', '&'):
                self.take()
                while self.peek() in ('const', 'volatile'):
                    self.take()
            elif self.member_pointer_follows():
                while self.peek() != '*':
                    self.take()
                self.take()
            else:
                break
        nested = self.peek() == '('
        if nested:  # void (*callback)(int)
            self.take()
            name, qualified, kind, _ = self.declarator()
            self.take(')')
        else:
            name, qualified, kind = self.qualified_id()
        function = False
        while self.peek() == '[':
            self.group()
        if self.peek() == '(':
            self.group()
            function = not nested
            while self.peek() in _FUNCTION_QUALIFIERS or self.peek() in ('noexcept', 'throw'):
                if self.take() in ('noexcept', 'throw') and self.peek() == '(':
                    self.group()
            if self.peek() == '->':
                self.take()
                self.skip_to('{}', ';', '=', ',', in_expression=False)
            while self.peek() == '[':
                self.group()
        return name, qualified, kind, function

    def member_pointer_follows(self):
        """Whether `Class::*` (a pointer to member) comes next."""
        i = self.at + (self.peek() == '::')
        while i + 1 < len(self.tokens) and _is_name(self.tokens[i]) and self.tokens[i + 1] == '::':
            if i + 2 < len(self.tokens) and self.tokens[i + 2] == '*':
                return True
            i += 2
        return False

    def member_initialisers(self):
        """`: member(...), base{...}` before a constructor's body."""
        self.take(':')
        while True:
            if self.qualified_id()[2] != 'name':
                raise _Unread
            if self.peek() == '(':
                self.group()
            else:
                self.take('{}')
            if self.peek() == '...':
                self.take()
            if self.peek() != ',':
                return
            self.take()


class Source:
    """What the grouping knows of one file: the names it declares at namespace scope (each with
    its meaning where it is an alias or a namespace, None otherwise), the names it uses, the
    namespaces the headers it includes open (`namespace a::b`), whether it ends with a
    using-directive in force, and whether it must compile alone (with why)."""

    def __init__(self, declared, used, directive=None, alone=None, seen=frozenset(), global_used=frozenset()):
        self.declared = declared
        self.used = used
        self.global_used = global_used
        self.directive = directive
        self.alone = alone
        self.seen = seen


_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_headers = None  # the tree's own headers, by file name
_include_folders = []  # the build's folders of the packages' headers (`pos/...` is packages/pos/src/...)
_header_readings = {}


def _project_headers(name, folder):
    """The tree's headers an `#include "name"` from a file in folder can mean: the one beside
    it, or the one in the build's include folders, or else the one header of the tree whose path
    ends with the name; none if several do."""
    global _headers
    for base in [folder] + _include_folders:
        candidate = os.path.join(base, name)
        if os.path.isfile(candidate):
            return [os.path.realpath(candidate)]
    if _headers is None:
        _headers = {}
        for top in os.listdir(_ROOT):
            if top.startswith(('.', 'build', 'third_party')) or not os.path.isdir(os.path.join(_ROOT, top)):
                continue
            for base, _, files in os.walk(os.path.join(_ROOT, top)):
                for file in files:
                    if file.endswith(('.h', '.hpp')):
                        _headers.setdefault(file, []).append(os.path.join(base, file))
    found = [h for h in _headers.get(os.path.basename(name), []) if h.endswith('/' + name)]
    return found if len(found) == 1 else []


def _header_reading(header):
    """(namespace, name, parameter types) of every function a header declares at namespace
    scope, and the meaning of every namespace it opens (`namespace a::b`)."""
    if header not in _header_readings:
        functions, namespaces = set(), set()
        with open(header, encoding='utf-8', errors='replace') as f:
            parsed = _file_scope(_strip(f.read())[0])
        if parsed:
            for path, piece, _ in parsed[0]:
                for statement in re.split(r'[;{}]', piece):
                    signature = _signature(statement)
                    if signature:
                        functions.add((path,) + signature)
            for meanings in _namespace_meanings(parsed[1]).values():
                namespaces.update(meanings)
        _header_readings[header] = functions, namespaces
    return _header_readings[header]


def _signature(statement):
    """(name, parameter types) of the function (or operator) a statement at namespace scope
    declares, if it reads as one; None otherwise."""
    m = re.search(r'(?<![\w:])operator\b\s*(\(\s*\)|[^(]*?)\s*(?=\()', statement)
    if m:
        return 'operator' + re.sub(r'\s+', '', m.group(1)), _parameters(statement[m.end():])
    before = statement.split('(', 1)[0]
    if before == statement or '=' in before:
        return None
    m = re.search(r'(?<![:\w])(?<!::\s)(\w+)\s*$', re.sub(r'<[^<>]*>', ' ', re.sub(r'<[^<>]*>', ' ', before)))
    if not m or m.group(1) in _KEYWORDS or m.group(1).isupper():
        return None
    return m.group(1), _parameters(statement)


def _declared_in_headers(statement, path, headers, name=None):
    """Whether a statement defines a function (named name, if given) of a named namespace that
    one of the headers declares with the same parameter types."""
    signature = _signature(statement)
    if not signature or (name and signature[0] != name) or '' in path or re.search(r'\bstatic\b', statement.split('(')[0]):
        return False
    return any((path,) + signature in _header_reading(header)[0] for header in headers)


def read_source(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return parse_source(f.read(), os.path.dirname(os.path.abspath(path)))


def parse_source(original, folder='.'):
    code, directives = _strip(original)
    headers = []
    for directive in directives:
        word = re.match(r'#\s*(\w*)', directive).group(1)
        if word in ('define', 'undef') or (word == 'pragma' and not re.match(r'#\s*pragma\s+once\b', directive)):
            return Source({}, set(), alone=f'#{word}')
    without_comments = _TOKEN.sub(lambda m: m.group(0) if m.group(0)[0] == '"' else ' ', original)
    for m in re.finditer(r'^\s*#\s*include\s*"([^"]+)"', without_comments, re.M):
        headers.extend(_project_headers(m.group(1), folder))
    parsed = _file_scope(code)
    if parsed is None:
        return Source({}, set(), alone='braces this reading does not pair')
    pieces, opened = parsed
    names = set()
    aliases = {}
    directive = None
    for path, piece, bodies in pieces:
        try:
            statements = list(_ScopeReader(piece, bodies).statements())
        except _Unread as unread:
            return Source({}, set(), alone=f'a statement this reading does not read whole: {unread}')
        for statement in statements:
            if statement.directive is not None:
                if statement.using_enum or not _literal_namespace(statement.directive):
                    # every enumerator, for a using-enum-declaration, as a directive does
                    directive = re.sub(r'\s+', ' ', statement.text)
                continue
            if statement.using_operator:
                return Source({}, set(), alone='an operator declared outside a class')
            if _operator_free(statement.text):
                # Unless it defines one a header this file includes declares, as a function below.
                if not _declared_in_headers(statement.text, path, headers):
                    return Source({}, set(), alone='an operator declared outside a class')
                continue
            # A class first named in a parameter or a template argument is declared too.
            for m in _DECLARED_AFTER_KEYWORD.finditer(statement.text):
                if len(m.group(1)) > 1 and m.group(1) not in _KEYWORDS:
                    names.add(m.group(1))
            for m in _MACRO_CALL.finditer(statement.text):
                names.add(m.group(1) + ':' + m.group(2).strip())
            # The same alias or using-declaration twice in one scope is allowed: only a name
            # given another meaning keeps two files apart.
            aliases.update(statement.aliases)
            names.update(statement.names)
            for name, signature, function in statement.declarators:
                # A function of a named namespace that a header this file includes declares
                # already adds nothing a file seeing that header does not see anyway.
                if _declared_in_headers(signature, path, headers, name):
                    continue
                if name in _FOUND_BY_TEMPLATES and '' not in path and function:
                    # Found through its arguments by a header's template, as an operator is: no
                    # other file need write its name.
                    return Source({}, set(), alone=f'{name} declared outside a class')
                names.add(name)
    declared = {name: None for name in names}
    # A namespace it opens is a name too: one new to another file of the batch would be found
    # before a namespace of that name further out (`testing::Test` inside kuvra finding
    # kuvra::testing). Two nested namespaces of one name in one file: no one meaning.
    for name, meanings in _namespace_meanings(opened).items():
        declared.setdefault(name, next(iter(meanings)) if len(meanings) == 1 else None)
    for name, meaning in aliases.items():
        declared.setdefault(name, meaning)
    seen = set()
    for header in headers:
        seen.update(_header_reading(header)[1])
    used, global_used = _uses(code)
    return Source(declared, used, directive, seen=frozenset(seen), global_used=global_used)


def file_local_names(path):
    """The names a file declares at namespace scope (see Source); None for a file that compiles
    alone."""
    source = read_source(path)
    return None if source.alone else source.declared


def _nested_namespace(meaning):
    """Whether a declared name's meaning is a namespace inside a named one, which `::name` never
    finds (inside anonymous ones alone, `::name` finds it)."""
    if meaning is None or not meaning.startswith('namespace '):
        return False
    return any(meaning[len('namespace '):].split('::')[:-1])


def _clash(a, b):
    """Whether two files may not share a batch: one uses or declares a name the other declares,
    unless both declare it as the same alias or namespace, or it is a namespace that a header the
    user includes opens already."""
    for first, second in ((a, b), (b, a)):
        for name, meaning in first.declared.items():
            if name in second.declared:
                if meaning is None or second.declared[name] != meaning:
                    return True
            elif meaning not in second.seen and (name in second.used or (
                    name in second.global_used and not _nested_namespace(meaning))):
                return True
    return False


def main():
    manifest, output, batch_size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    _include_folders[:] = sys.argv[4:]
    targets = OrderedDict()
    with open(manifest, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line:
                target, source = line.split('\t')
                targets.setdefault(target, []).append(source)
    lines = []
    alone = 0
    batched = 0
    for target, sources in targets.items():
        batches = []  # lists of (path, Source)
        for path in sources:
            source = read_source(path)
            if source.alone:
                print(f'unity batches: {os.path.relpath(path, _ROOT)} compiles alone: {source.alone}')
                alone += 1
                continue
            for members in batches:
                # A using-directive at namespace scope stays in force to the batch's end: its
                # file is the last one.
                if len(members) < batch_size and not members[-1][1].directive \
                        and not any(_clash(other, source) for _, other in members):
                    members.append((path, source))
                    break
            else:
                batches.append([(path, source)])
        for number, members in enumerate(batches):
            if len(members) > 1:
                batched += 1
                lines.extend(f'{target}\t{number}\t{path}' for path, _ in members)
            else:
                alone += 1
    print(f'unity batches: {batched}, holding {len(lines)} sources; {alone} sources compile alone')
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + ('\n' if lines else ''))


if __name__ == '__main__':
    main()
