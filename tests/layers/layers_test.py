#!/usr/bin/python3
"""The platform layer's shape, read from its sources: its modules include each
other without a circle, no module of the program includes a test's switch (a
*_testing.h header), and no platform conditional stands outside the files that
the build chooses per platform.

    layers_test.py SOURCE_DIR [unittest arguments]

A module is a header and its source, with their per-platform parts
(x.h, x.cpp, x_posix.cpp, x_win32.cpp); x_testing.h and x_testing.cpp are a
module of their own, which tests alone link."""

import os
import re
import sys
import unittest

SOURCE_DIR = os.path.abspath(sys.argv[1])
del sys.argv[1]
PLATFORM = os.path.join(SOURCE_DIR, "platform")
INCLUDE = re.compile(r'^\s*#\s*include\s+"(platform/[^"]+)"', re.M)
# A conditional on the system or the compiler's target.
PLATFORM_CONDITIONAL = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|__MINGW32__|__MINGW64__|_MSC_VER)\b",
    re.M)


def module_of(path):
    """platform/rtl/thread_posix.cpp -> platform/rtl/thread."""
    stem = os.path.splitext(path)[0]
    return re.sub(r"_(posix|win32)$", "", stem)


def is_testing(module):
    return module.endswith("_testing")


def sources():
    """Every header and source under platform/, by its path from the top."""
    for folder, _, files in os.walk(PLATFORM):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(folder, name), SOURCE_DIR)
                with open(os.path.join(SOURCE_DIR, path), encoding="utf-8") as f:
                    yield path, f.read()


def include_graph(files):
    """Each module's included modules, and for each edge a file that makes it."""
    edges, where = {}, {}
    for path, text in files:
        source = module_of(path)
        edges.setdefault(source, set())
        for included in INCLUDE.findall(text):
            target = module_of(included)
            if target != source:
                edges[source].add(target)
                where.setdefault((source, target), path)
    return edges, where


def circles(edges):
    """The strongly connected components of more than one module (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_node in sorted(edges.get(node, ())):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


class Layers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = list(sources())
        cls.edges, cls.where = include_graph(cls.files)

    def test_the_sources_are_read(self):
        # A wrong folder would pass every other check on nothing.
        self.assertGreater(len(self.files), 50)
        self.assertIn("platform/rtl/thread_pool", self.edges["platform/rtl/parallel"])

    def test_no_circle_of_modules(self):
        report = []
        for component in circles(self.edges):
            members = set(component)
            made_by = sorted(f"{s} -> {t} ({self.where[(s, t)]})" for s in component for t in self.edges[s]
                             if t in members)
            report.append("circle: " + ", ".join(component) + "\n    " + "\n    ".join(made_by))
        self.assertEqual([], report, "\n".join(report))

    def test_no_module_of_the_program_includes_a_test_switch(self):
        found = sorted(f"{self.where[(s, t)]} includes {t}.h" for s, targets in self.edges.items()
                       if not is_testing(s) for t in targets if is_testing(t))
        self.assertEqual([], found, "\n".join(found))

    def test_platform_conditionals_only_in_the_files_chosen_per_platform(self):
        found = []
        for path, text in self.files:
            parts = path.split("/")
            chosen = "qt" in parts or "win32" in parts or re.search(r"_(posix|win32)\.(h|cpp)$", path)
            if chosen:
                continue
            for match in PLATFORM_CONDITIONAL.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{path}:{line}: {match.group(0).strip()}")
        self.assertEqual([], found, "\n".join(found))


if __name__ == "__main__":
    unittest.main()
