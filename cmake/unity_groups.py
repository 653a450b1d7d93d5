#!/usr/bin/env python3
"""Groups each target's source files into unity batches in which no file can change which
declaration a name of another file finds.

A unity batch compiles several .cpp files as one translation unit, one after the other, so what a
file declares at namespace scope is in view of every file after it. A file finds the same
declarations in its batch as compiled alone, as far as the .cpp files themselves go, when:

- no file uses a name that another file of its batch declares at namespace scope: a helper in an
  anonymous namespace, a static, a constant, a type, an alias, an enumerator of an unscoped enum,
  a using-declaration, a function of a named namespace (it is an overload in waiting just as a
  file-local one is, unless it is the definition of a function a header the file includes
  declares: the same namespace, name and parameter types). A use is an identifier anywhere in
  the file's text outside comments and literals, save a member after `.` or `->` (unless a `<`
  or `::` follows it); either order counts (a template's call is looked up again at the batch's
  end, through its arguments' namespaces). A name too many only keeps two files apart; the same
  alias twice is allowed.
- a using-directive at namespace scope (`using namespace styles;`, inside the file's own
  namespaces too; `using enum` alike) is in its batch's last file, with nothing after it. One
  of a literal namespace (`std::chrono_literals` and the like) only makes suffixes usable and
  may stay anywhere.
- a file that defines or undefines a macro or sets a `#pragma` (save `#pragma once`), or declares
  outside a class an operator, or a function that the libraries' templates look up through
  their arguments (`to_json`, `qHash`, `swap`...), compiles alone, unless it defines one that a
  header it includes declares: a macro reaches into headers this reading does not see, and such
  a function is used without its name being written.

Files are taken in their target's order; each joins the first batch of its target that has room,
holds no file it clashes with and does not end with a using-directive.

Not covered: headers. A batch sees every header any earlier file of it included, so a header one
file includes and another does not can add a declaration (an overload) to the other's view; and
a template is instantiated at the batch's end, where a later file's functions of other names
than the ones above are in view of the lookups it makes through its arguments.

Input (argument 1): lines "target<TAB>source", sources in the target's order.
Output (argument 2): lines "target<TAB>batch<TAB>source" for every source that joins a batch of
two or more; the others are left out and compile alone.
Argument 3: the most files in one batch.
"""
import os
import re
import sys
from collections import OrderedDict

_DECLARED_AFTER_KEYWORD = re.compile(r'\b(?:struct|class|union|enum(?:\s+class)?|namespace)\s+(\w+)\b(?!\s*::)')
_USING = re.compile(r'using\s+(?:(\w+)\s*=|(?:typename\s+)?[\w:]*?(\w+)\s*$)')
_MACRO_CALL = re.compile(r'\b(Q_DECLARE_METATYPE|Q_DECLARE_TYPEINFO|Q_DECLARE_FLAGS|Q_DECLARE_OPERATORS_FOR_FLAGS)\s*\(([^)]*)\)')
# Macros whose declarations no other file can name: GoogleTest's tests and their instances, and
# the benchmarks'.
_TEST_MACRO = re.compile(r'(?:TEST|TEST_F|TEST_P|TYPED_TEST\w*|INSTANTIATE_\w+|KUVRA_BOTH_\w+|BENCHMARK\w*)$')
# Functions that templates of the libraries look for through their arguments' namespaces.
_FOUND_BY_TEMPLATES = {'to_json', 'from_json', 'qHash', 'swap', 'begin', 'end'}
_KEYWORDS = {
    'return', 'if', 'for', 'while', 'switch', 'sizeof', 'decltype', 'alignof', 'noexcept',
    'operator', 'const', 'constexpr', 'static', 'inline', 'template', 'typename', 'public',
    'private', 'protected', 'default', 'delete', 'override', 'final', 'explicit', 'auto', 'void',
    'int', 'bool', 'char', 'double', 'float', 'long', 'unsigned', 'signed', 'short', 'extern',
    'thread_local', 'mutable', 'volatile', 'struct', 'class', 'enum', 'union', 'using', 'namespace',
    'true', 'false', 'nullptr', 'case', 'do', 'else', 'try', 'catch', 'throw', 'new', 'this',
}


# Comments, literals and numbers (whose digit separators are no character literals: 1'000),
# each as one token.
_TOKEN = re.compile(r"""//[^\n]*|/\*.*?(?:\*/|\Z)|\.?\d(?:[eEpP][+-]|'?[\w.])*|"(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?""",
                    re.S)


def _blank(m):
    token = m.group(0)
    if token.startswith('//'):
        return ''
    if token.startswith('/*'):
        return ' ' + '\n' * token.count('\n')
    if token[0] in '"\'':
        return token[0] * 2
    return token


def _strip(text):
    """The text without comments, string and character literals; and its preprocessor lines, as
    a list of what each one says, continuation lines joined."""
    text = re.sub(r'R"([^()\\\s]{0,16})\((?:.|\n)*?\)\1"', '""', text)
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


_UNSCOPED_ENUM = re.compile(r'(?:^|[^\w])enum(?!\s+(?:class|struct)\b)(?:\s+\w+)?\s*(?::[^{};]*)?$')


def _file_scope(text):
    """What a file declares at namespace scope, as (namespace, text) pieces: every named
    namespace (and `extern "C"` block) opened and the anonymous ones ('' in the namespace's
    path) with them; the bodies of functions and classes are left out. With it, the enumerators
    of unscoped enums at that scope, which their enum's scope does not hold. None when the braces
    do not pair up (a file this reading does not understand)."""
    pieces, scope, enumerators = [], [], []
    opens = re.compile(r'(?<![\w])(?:namespace(\s+[\w:]+)?|(extern)\s*"")\s*\{|[{}]')
    stack = []  # 'namespace', 'enum' or 'body' for each open brace
    path = []  # the names of the namespaces open, one entry per namespace brace
    bodies = 0  # how many of the open braces are not namespaces

    def close_piece():
        pieces.append((tuple(name for part in path for name in part if name is not None), ''.join(scope)))
        scope.clear()

    at = 0
    for m in opens.finditer(text):
        if bodies == 0:
            scope.append(text[at:m.start()])
        elif bodies == 1 and stack[-1] == 'enum':
            enumerators.append(text[at:m.start()])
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
                bodies -= 1
                if bodies == 0:
                    scope.append('}')
        elif token != '{':
            if bodies == 0:
                close_piece()
                stack.append('namespace')
                if m.group(2):
                    path.append((None,))  # extern "C": the namespace it stands in
                else:
                    path.append(tuple(m.group(1).strip().split('::')) if m.group(1) else ('',))
            else:
                stack.append('body')
                bodies += 1
        else:
            kind = 'body'
            if bodies == 0:
                statement = re.split(r'[;{}]', ''.join(scope[-3:]))[-1]
                if _UNSCOPED_ENUM.search(statement.strip()):
                    kind = 'enum'
                scope.append('{')
            stack.append(kind)
            bodies += 1
    if stack:
        return None
    scope.append(text[at:])
    close_piece()
    names = [re.match(r'\s*(\w*)', e).group(1) for e in ','.join(enumerators).split(',')]
    return pieces, [name for name in names if name]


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


# An identifier, with the member access before it and a `<` or `::` after it, if any.
_IDENTIFIER = re.compile(r'(->|\.\.\.|\.)?\s*\b([A-Za-z_]\w*)(\s*(?:<|::))?')


def _uses(code):
    """Every identifier of the code, save a member named after `.` or `->` (looked up in its
    class alone) unless a `<` or `::` follows it (then it is looked up where it stands too)."""
    used = set()
    for m in _IDENTIFIER.finditer(code):
        if m.group(1) in ('.', '->') and not m.group(3):
            continue
        used.add(m.group(2))
    return used


class Source:
    """What the grouping knows of one file: the names it declares at namespace scope (each with
    its meaning where it is an alias, None otherwise), the names it uses, whether it ends with a
    using-directive in force, and whether it must compile alone (with why)."""

    def __init__(self, declared, used, directive=None, alone=None):
        self.declared = declared
        self.used = used
        self.directive = directive
        self.alone = alone


_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_headers = None  # the tree's own headers, by file name
_declared_in_header = {}


def _project_headers(name, folder):
    """The tree's headers an `#include "name"` from a file in folder can mean: the one beside
    it, or else the one header of the tree whose path ends with the name; none if several do."""
    global _headers
    beside = os.path.normpath(os.path.join(folder, name))
    if os.path.isfile(beside):
        return [beside]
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


def _functions_declared(header):
    """(namespace, name, parameter types) of every function a header declares at namespace
    scope."""
    if header not in _declared_in_header:
        functions = set()
        with open(header, encoding='utf-8', errors='replace') as f:
            parsed = _file_scope(_strip(f.read())[0])
        for path, piece in (parsed[0] if parsed else []):
            for statement in re.split(r'[;{}]', piece):
                signature = _signature(statement)
                if signature:
                    functions.add((path,) + signature)
        _declared_in_header[header] = functions
    return _declared_in_header[header]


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
    return any((path,) + signature in _functions_declared(header) for header in headers)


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
    without_comments = _TOKEN.sub(lambda m: m.group(0) if m.group(0)[0] in '"\'' else ' ', original)
    for m in re.finditer(r'^\s*#\s*include\s*"([^"]+)"', without_comments, re.M):
        headers.extend(_project_headers(m.group(1), folder))
    parsed = _file_scope(code)
    if parsed is None:
        return Source({}, set(), alone='braces this reading does not pair')
    pieces, enumerators = parsed
    names = set(enumerators)
    aliases = {}
    directive = None
    for path, piece in pieces:
        for statement in re.split(r'[;{}]', piece):
            statement = statement.strip()
            if not statement:
                continue
            m = re.match(r'using\s+namespace\s+([\w:\s]+)$', statement)
            if m:
                if not _literal_namespace(m.group(1)):
                    directive = re.sub(r'\s+', ' ', statement)
                continue
            if re.match(r'using\s+enum\b', statement):
                directive = re.sub(r'\s+', ' ', statement)  # every enumerator, as a directive does
                continue
            if _operator_free(statement):
                # Unless it defines one a header this file includes declares, as a function below.
                if not _declared_in_headers(statement, path, headers):
                    return Source({}, set(), alone='an operator declared outside a class')
                continue
            for m in _DECLARED_AFTER_KEYWORD.finditer(statement):
                if len(m.group(1)) > 1 and m.group(1) not in _KEYWORDS:
                    names.add(m.group(1))
            for m in _MACRO_CALL.finditer(statement):
                names.add(m.group(1) + ':' + m.group(2).strip())
            m = _USING.match(statement)
            if m:
                # The same alias or using-declaration twice in one scope is allowed: only a
                # name given another meaning keeps two files apart.
                aliases[m.group(1) or m.group(2)] = re.sub(r'\s+', ' ', statement)
                continue
            if re.match(r'(?:template\s*<.*>\s*)?(?:struct|class|union|enum)\b', statement):
                continue
            # The declared name is the last one before the parameter list or the initialiser. A
            # member defined out of its class (Class::name) is not file-local: left out.
            before = re.split(r'[(=\[]', statement, maxsplit=1)[0]
            head = re.sub(r'<[^<>]*>', ' ', re.sub(r'<[^<>]*>', ' ', before))
            m = re.search(r'(::\s*)?~?(\w+)\s*$', head)
            macro = m and m.group(2).isupper() and statement[len(before):].startswith('(')
            if macro and not _TEST_MACRO.match(m.group(2)):
                # What another macro declares is not known: every name in its arguments.
                names.update(n for n in re.findall(r'\b[A-Za-z_]\w*', statement[len(before):])
                             if n not in _KEYWORDS)
            if not m or m.group(1) or m.group(2) in _KEYWORDS or m.group(2).isdigit() or macro:
                # (an upper-case name before a parenthesis is a macro's use: TEST_F(...))
                continue
            # A function of a named namespace that a header this file includes declares already
            # adds nothing a file seeing that header does not see anyway.
            if _declared_in_headers(statement, path, headers, m.group(2)):
                continue
            if m.group(2) in _FOUND_BY_TEMPLATES and '' not in path and statement[len(before):].startswith('('):
                # Found through its arguments by a header's template, as an operator is: no other
                # file need write its name.
                return Source({}, set(), alone=f'{m.group(2)} declared outside a class')
            names.add(m.group(2))
    declared = {name: None for name in names}
    for name, meaning in aliases.items():
        declared.setdefault(name, meaning)
    return Source(declared, _uses(code), directive)


def file_local_names(path):
    """The names a file declares at namespace scope (see Source); None for a file that compiles
    alone."""
    source = read_source(path)
    return None if source.alone else source.declared


def _clash(a, b):
    """Whether two files may not share a batch: one uses or declares a name the other declares,
    unless both declare it as the same alias."""
    for first, second in ((a, b), (b, a)):
        for name, meaning in first.declared.items():
            if name in second.declared:
                if meaning is None or second.declared[name] != meaning:
                    return True
            elif name in second.used:
                return True
    return False


def main():
    manifest, output, batch_size = sys.argv[1], sys.argv[2], int(sys.argv[3])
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
