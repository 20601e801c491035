#!/usr/bin/python3
# A screen reader's walk over AT-SPI of the editor that quillon-open-bench --walk --stay holds open: the
# element list's first 100 rows, the table's first 100 rows, and those rows with their cells, each item's
# name, role, states and place read as a reader reads them; prints the milliseconds of each walk and the
# counts the tree gives. Then asks the list to select its 1000th line through the tree, and closes the
# table by its "Закрыть". Run by bench/a11y_bench.sh.
import sys
import time

import pyatspi


def find(root, role, name, depth=0):
    """The first item of `role` named `name` under `root`, not looking into lists and tables."""
    if root is None or depth > 12:
        return None
    if root.getRole() == role and root.name == name:
        return root
    if root.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
        return None
    for i in range(root.childCount):
        found = find(root.getChildAtIndex(i), role, name, depth + 1)
        if found is not None:
            return found
    return None


def read(item):
    return (item.name, item.getRole(), item.getState().contains(pyatspi.STATE_SELECTED), item.getIndexInParent())


def walk(name, view, rows, cells):
    start = time.monotonic()
    count = view.childCount
    met = 0
    for i in range(min(rows, count)):
        row = view.getChildAtIndex(i)
        read(row)
        met += 1
        if cells:
            for k in range(row.childCount):
                read(row.getChildAtIndex(k))
                met += 1
    ms = (time.monotonic() - start) * 1000
    print(f"atspi {name} {ms:.1f} ms, {met} items of {count} children")
    return count


def main():
    app_name = sys.argv[1] if len(sys.argv) > 1 else "quillon-open-bench"
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.monotonic() + 60
    app = lst = table = None
    while time.monotonic() < deadline and (lst is None or table is None):
        app = next((a for a in desktop if a is not None and a.name == app_name), None)
        if app is not None:
            lst = find(app, pyatspi.ROLE_LIST, "Элементы")
            table = find(app, pyatspi.ROLE_TABLE, "Таблица элементов")
        time.sleep(0.2)
    if lst is None or table is None:
        print("no list or table in the tree", file=sys.stderr)
        return 1
    start = time.monotonic()
    windows = [w.name for w in app]
    print(f"atspi windows {(time.monotonic() - start) * 1000:.1f} ms: {' | '.join(windows)}")
    walk("list-walk", lst, 100, False)
    rows = table.queryTable().nRows
    walk("table-rows-walk", table, 100, False)
    walk("table-walk", table, 100, True)
    print(f"atspi table rows {rows}, columns {table.queryTable().nColumns}")
    line = lst.getChildAtIndex(999)
    actions = line.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    start = time.monotonic()
    lst.queryTable().addRowSelection(999)
    selected = lst.queryTable().getSelectedRows()
    print(f"atspi select {(time.monotonic() - start) * 1000:.1f} ms: line {line.getIndexInParent()} "
          f"\"{line.name}\", actions {names}, selected rows {list(selected)}")
    # "Закрыть" of the table pressed through the tree: the window leaves the application's children.
    window = next(w for w in app if w.name.startswith("Таблица"))
    close = find(window, pyatspi.ROLE_PUSH_BUTTON, "Закрыть")
    close.queryAction().doAction(0)
    time.sleep(0.5)
    print(f"atspi closed: {' | '.join(w.name for w in app)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
