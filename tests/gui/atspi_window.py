"""What assistive technology finds of the running program on the accessibility bus (AT-SPI).

usage: atspi_window.py window          the main window's controls, their names, all enabled
       atspi_window.py busy            the same during an export: every control and menu disabled
       atspi_window.py box TITLE TEXT  a box titled TITLE that says TEXT (and more TEXTs)

Every wait is bounded. Exit status 0 when all is found, 1 with the difference on standard error
when not, 77 with a "skipped: ..." line when the accessibility bus cannot be reached at all.
"""

import sys
import time

import pyatspi

TIMEOUT = 30.0


def skip(reason):
    print("skipped: " + reason)
    sys.exit(77)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def desktop():
    try:
        return pyatspi.Registry.getDesktop(0)
    except Exception as error:  # the bus or its registry did not answer
        skip("the accessibility bus (AT-SPI) cannot be reached: %s" % error)


def application():
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        for app in desktop():
            if app is not None and app.name == "piko2fennick":
                return app
        time.sleep(0.1)
    fail("the program never appeared on the accessibility bus")


# The roles looked for, by their numbers: at-spi's names for them change between releases
# ("push button" became "button").
ROLES = {
    pyatspi.ROLE_FRAME: "frame",
    pyatspi.ROLE_TEXT: "text",
    pyatspi.ROLE_ENTRY: "text",
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_MENU: "menu item",
    pyatspi.ROLE_ALERT: "alert",
    pyatspi.ROLE_DIALOG: "dialog",
}


def nodes(node, depth=0):
    """Every showing node below `node`, itself included."""
    yield node
    if depth > 12:
        return
    for child in node:
        if child is not None:
            yield from nodes(child, depth + 1)


def controls(root):
    found = []
    for node in nodes(root):
        try:
            found.append((ROLES.get(node.getRole(), ""), node.name, node))
        except Exception:
            pass  # a node that went away while it was read
    return found


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def enabled(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)


def check_states(found, expect_enabled):
    """Every control and menu of the window is enabled, or none is; each is read again until the
    bus has caught up, within the timeout."""
    deadline = time.monotonic() + TIMEOUT
    wrong = []
    while time.monotonic() < deadline:
        wrong = []
        for role, name, node in found:
            if role not in ("text", "push button", "combo box", "menu item"):
                continue
            try:
                if enabled(node) != expect_enabled:
                    wrong.append("%s %r" % (role, name))
            except Exception:
                pass  # a node that went away while it was read
        if not wrong:
            return
        time.sleep(0.1)
    fail("%s during %s: %s" % ("disabled" if expect_enabled else "enabled",
                               "no export" if expect_enabled else "an export", ", ".join(wrong)))


def check_window(expect_enabled=True):
    app = application()
    frames = [n for role, name, n in controls(app) if role == "frame" and name == "PIKO to Fennick"]
    if not frames:
        fail("no frame named 'PIKO to Fennick'")
    found = controls(frames[0])
    # Spoken without their access keys, which are announced on their own.
    texts = sorted(name for role, name, _ in found if role == "text")
    expected = sorted(["PIKOツリー情報フォルダ", "Fennickファイル"])
    if texts != expected:
        fail("the text boxes are named %r, not %r" % (texts, expected))
    buttons = sorted(name for role, name, _ in found if role == "push button")
    if buttons != sorted(["参照", "参照", "実行"]):
        fail("the buttons are named %r" % buttons)
    combos = [n for role, name, n in found if role == "combo box"]
    if len(combos) != 1 or combos[0].name != "PIKOベータ版":
        fail("the list is not one combo box showing 'PIKOベータ版'")
    if labelled_by(combos[0]) != ["エクスポートするデータ"]:
        fail("the list is labelled by %r" % labelled_by(combos[0]))
    items = [name for role, name, _ in found if role == "menu item"]
    for item in ["ファイル(F)", "終了(X)", "ヘルプ(H)", "バージョン情報(A)"]:
        if item not in items:
            fail("no menu item %r among %r" % (item, items))
    check_states(found, expect_enabled)


def check_box(title, texts):
    app = application()
    deadline = time.monotonic() + TIMEOUT
    said = []
    while time.monotonic() < deadline:
        for role, name, node in controls(app):
            if name != title or role not in ("alert", "dialog"):
                continue
            said = [n for _, n, _ in controls(node)]
            try:
                said.append(node.queryText().getText(0, -1))
            except Exception:
                pass
            if all(any(text in s for s in said) for text in texts):
                return
        time.sleep(0.1)
    fail("no box %r saying %r; it said %r" % (title, texts, said))


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "window":
        check_window()
    elif len(sys.argv) >= 2 and sys.argv[1] == "busy":
        check_window(expect_enabled=False)
    elif len(sys.argv) >= 4 and sys.argv[1] == "box":
        check_box(sys.argv[2], sys.argv[3:])
    else:
        fail("usage: atspi_window.py window | busy | box TITLE TEXT...")


main()
