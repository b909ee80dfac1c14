"""Reading the program back over the accessibility bus (AT-SPI), as a screen
reader does: the fields' texts, the description, the message box, the
splash's credit line, where the controls and menu items are."""

from harness import check, wait_until

# The accessible role and name of each control.
NAMES = {
    "rEdit": ("text", "r"),
    "zEdit": ("text", "z"),
    "CalcBtn": ("push button", "Calculate"),
    "qBtn": ("push button", "?"),
    "ClearBtn": ("push button", "Clear"),
}


class AccessibilityReader:
    capabilities = {"read_labels", "read_passively", "geometry"}

    def __init__(self, driver):
        self.driver = driver
        self._application = None
        self._main_frame = None
        self._controls = {}

    def application(self):
        if self._application is None:
            import pyatspi  # after the display has set the bus addresses

            def find():
                desktop = pyatspi.Registry.getDesktop(0)
                for index in range(desktop.childCount):
                    candidate = desktop.getChildAtIndex(index)
                    try:
                        if candidate is not None and candidate.get_process_id() == self.driver.pid:
                            return candidate
                    except Exception:
                        continue
                return None

            self._application = wait_until(find, self.driver.timeout, "the program on the accessibility bus")
        return self._application

    def top_levels(self):
        """The program's windows on the bus: (role, node)."""
        application = self.application()
        application.clearCache()
        nodes = (application.getChildAtIndex(index) for index in range(application.childCount))
        return [(node.getRoleName(), node) for node in nodes if node is not None]

    def find_all(self, predicate, root):
        found = []

        def walk(node):
            try:
                node.clearCache()
            except Exception:
                pass
            if predicate(node):
                found.append(node)
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None:
                    walk(child)

        walk(root)
        return found

    def find(self, role, name, root):
        def lookup():
            hits = self.find_all(lambda node: node.getRoleName() == role and node.name == name, root)
            return hits[0] if hits else None

        return wait_until(lookup, self.driver.timeout, f"{role} {name!r} on the accessibility bus")

    def main_frame(self):
        if self._main_frame is None:
            def lookup():
                frames = [node for role, node in self.top_levels() if role == "frame" and node.name == "Quenmar"]
                return frames[0] if frames else None

            self._main_frame = wait_until(lookup, self.driver.timeout, "the main window on the accessibility bus")
        return self._main_frame

    def control(self, name):
        if name not in self._controls:
            self._controls[name] = self.find(*NAMES[name], self.main_frame())
        return self._controls[name]

    @staticmethod
    def text_of(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def has_state(node, state):
        import pyatspi
        node.clearCache()
        return node.getState().contains(getattr(pyatspi, state))

    @staticmethod
    def extents(node):
        import pyatspi
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    # What the driver asks.

    def field(self, name):
        return self.text_of(self.control(name))

    def description(self):
        if "describeTxt" not in self._controls:
            self._controls["describeTxt"] = self.find("text", "Description", self.main_frame())
        return self._controls["describeTxt"]

    def description_shown(self):
        return self.has_state(self.description(), "STATE_SHOWING")

    def description_text(self):
        return self.text_of(self.description())

    def message(self):
        """The text of the open message box, or None."""
        for role, dialog in self.top_levels():
            if role in ("alert", "dialog") and self.has_state(dialog, "STATE_SHOWING"):
                labels = self.find_all(lambda node: node.getRoleName() == "label" and node.name, dialog)
                return "\n".join(label.name for label in labels)
        return None

    def splash_texts(self):
        """The labels of the splash, the one untitled frame."""
        frames = [node for role, node in self.top_levels() if role == "frame" and node.name == ""]
        check(len(frames) == 1, f"one untitled frame, the splash: {len(frames)}")
        return [node.name for node in self.find_all(lambda node: node.getRoleName() == "label", frames[0])]

    def control_extents(self, name):
        return self.extents(self.control(name))

    def menu_titles(self):
        bar = self.find("menu bar", "", self.main_frame())
        return {title: self.extents(self.find("menu item", title, bar)) for title in ("File", "Edit")}

    def choose_menu(self, menu, item):
        """Opens a menu of the menu bar and chooses an item, with clicks at the
        places the accessibility bus reports for them."""
        bar = self.find("menu bar", "", self.main_frame())
        title = self.find("menu item", menu, bar)
        self.driver.click_at_extents(self.extents(title))

        def shown_item():
            entry = self.find("menu item", item, title)
            return entry if self.has_state(entry, "STATE_SHOWING") and self.extents(entry)[2] > 0 else None

        entry = wait_until(shown_item, self.driver.timeout, f"the {menu} menu to open")
        self.driver.click_at_extents(self.extents(entry))

    def main_active(self):
        frame = self.main_frame()
        return self.has_state(frame, "STATE_SHOWING") and self.has_state(frame, "STATE_ACTIVE")
