#!/usr/bin/env python3
"""Groups each target's source files into unity batches that share no file-local name.

A unity batch compiles several .cpp files as one translation unit, so two files of a batch must
not both define a helper of the same name at file scope (in an anonymous namespace or as a
static): that would be a redefinition, or worse, a quiet overload that changes which helper a
call picks. This reads the names each file declares at file scope, generously (a name too many
only keeps two files apart), and puts a file in the first batch of its target that holds none of
its names and has room.

Input (argument 1): lines "target<TAB>source", sources in the target's order.
Output (argument 2): lines "target<TAB>batch<TAB>source" for every source that joins a batch of
two or more; the others are left out and compile alone.
Argument 3: the most files in one batch.
"""
import re
import sys
from collections import OrderedDict

_DECLARED_AFTER_KEYWORD = re.compile(r'\b(?:struct|class|union|enum(?:\s+class)?|namespace)\s+(\w+)')
_USING = re.compile(r'using\s+(?:(\w+)\s*=|(?:typename\s+)?[\w:]*?(\w+)\s*$)')
_MACRO_CALL = re.compile(r'\b(Q_DECLARE_METATYPE|Q_DECLARE_TYPEINFO|Q_DECLARE_FLAGS|Q_DECLARE_OPERATORS_FOR_FLAGS)\s*\(([^)]*)\)')
_KEYWORDS = {
    'return', 'if', 'for', 'while', 'switch', 'sizeof', 'decltype', 'alignof', 'noexcept',
    'operator', 'const', 'constexpr', 'static', 'inline', 'template', 'typename', 'public',
    'private', 'protected', 'default', 'delete', 'override', 'final', 'explicit', 'auto', 'void',
    'int', 'bool', 'char', 'double', 'float', 'long', 'unsigned', 'signed', 'short', 'extern',
    'thread_local', 'mutable', 'volatile', 'struct', 'class', 'enum', 'union', 'using', 'namespace',
    'true', 'false', 'nullptr', 'case', 'do', 'else', 'try', 'catch', 'throw', 'new', 'this',
}


def _in_number(text, i):
    """Whether the quote at i stands inside a number literal."""
    j = i - 1
    while j >= 0 and (text[j].isalnum() or text[j] in "'."):
        j -= 1
    return j + 1 < i and text[j + 1].isdigit()


def _strip(text):
    """The text without comments, string and character literals, or preprocessor lines."""
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
            out.append(' ')
        elif c == "'" and _in_number(text, i):
            out.append(c)  # a digit separator: 1'000'000
            i += 1
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    lines = re.sub(r'\[\[[^\]]*\]\]', ' ', ''.join(out)).split('\n')
    return '\n'.join('' if line.lstrip().startswith('#') else line for line in lines)


def _file_scope(text):
    """What a file declares at namespace scope, every named namespace opened and the anonymous
    ones with them; the bodies of functions and classes are left out. None when the braces do
    not pair up (a file this reading does not understand)."""
    scope, i, n = [], 0, len(text)
    namespace = re.compile(r'namespace(?:\s+[\w:]+)?\s*\{')
    stack = []  # True for a namespace brace
    while i < n:
        m = namespace.match(text, i) if (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')) else None
        if m and all(stack):
            stack.append(True)
            scope.append(' ; ')
            i = m.end()
            continue
        c = text[i]
        if c == '{':
            if all(stack):
                scope.append('{')
            stack.append(False)
        elif c == '}':
            if not stack:
                return None
            was_namespace = stack.pop()
            if all(stack):
                scope.append(' ; ' if was_namespace else '}')
        elif all(stack):
            scope.append(c)
        i += 1
    return None if stack else ''.join(scope)


def file_local_names(path):
    """Every name the file declares outside functions and classes, each with its meaning where
    it is an alias (None otherwise); None for a file that is left to compile alone. Names of
    external linkage are included too: two files defining one of them would break the link
    anyway."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = _strip(f.read())
    scope = _file_scope(text)
    if scope is None:
        return None
    names = set()
    aliases = {}
    for statement in re.split(r'[;{}]', scope):
        statement = statement.strip()
        if not statement or statement.startswith('using namespace'):
            continue
        for m in _DECLARED_AFTER_KEYWORD.finditer(statement):
            if len(m.group(1)) > 1 and m.group(1) not in _KEYWORDS:
                names.add(m.group(1))
        for m in _MACRO_CALL.finditer(statement):
            names.add(m.group(1) + ':' + m.group(2).strip())
        m = _USING.match(statement)
        if m:
            # The same alias or using-declaration twice in one scope is allowed: only a name
            # given another meaning keeps two files apart.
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
        if m and not m.group(1) and m.group(2) not in _KEYWORDS and not m.group(2).isdigit() \
                and 'operator' not in head and not macro:
            # (an upper-case name before a parenthesis is a macro's use: TEST_F(...))
            names.add(m.group(2))
    declared = {name: None for name in names}
    for name, meaning in aliases.items():
        declared.setdefault(name, meaning)
    return declared


def _clash(batch, declared):
    """Whether a file's names clash with those a batch holds: a name declared twice, unless both
    are the same alias."""
    for name, meaning in declared.items():
        if name in batch and (meaning is None or batch[name] != meaning):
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
    for target, sources in targets.items():
        batches = []  # (names, sources)
        for source in sources:
            declared = file_local_names(source)
            if declared is None:
                continue  # compiles alone
            for taken, members in batches:
                if len(members) < batch_size and not _clash(taken, declared):
                    for name, meaning in declared.items():
                        taken.setdefault(name, meaning)
                    members.append(source)
                    break
            else:
                batches.append((dict(declared), [source]))
        for number, (_, members) in enumerate(batches):
            if len(members) > 1:
                lines.extend(f'{target}\t{number}\t{source}' for source in members)
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + ('\n' if lines else ''))


if __name__ == '__main__':
    main()
