"""What the program shows, as the end-to-end runs and the page's checks look
for it: window sizes, the places of the controls in the main window's content
area (logical pixels), and the texts it writes."""

SPLASH_SIZE = (330, 165)
MAIN_CONTENT = (450, 300)

# name: (left, top, width, height) in the content area
CONTROLS = {
    "rEdit": (20, 174, 80, 22),
    "zEdit": (350, 174, 80, 22),
    "CalcBtn": (20, 240, 90, 40),
    "qBtn": (180, 240, 90, 40),
    "ClearBtn": (340, 240, 90, 40),
}
DESCRIPTION = (20, 63, 409, 73)
PICTURES = {"Canvas1": (9, 4, 34, 33), "Canvas2": (55, 0, 375, 37)}
# What the buttons and labels read.
TEXTS = {"CalcBtn": "Calculate", "qBtn": "?", "ClearBtn": "Clear", "Label1": "r", "Label2": "z"}
# Tab visits the fields and buttons in this order.
TAB_ORDER = ["rEdit", "CalcBtn", "ClearBtn", "zEdit"]
# The labels must show the window's grey around their text, never a hole.
MAIN_LABELS = {"StaticText1": (20, 35, 410, 16), "Label1": (20, 155, 80, 20), "Label2": (350, 155, 80, 20)}
SPLASH_LABELS = {"StaticText2": (20, 92, 290, 18)}
# A point on the main window's own background, outside every control and
# right of where the splash comes up.
BACKGROUND_POINT = (225, 215)

WINDOW_GREY = (0xEE, 0xEE, 0xEE)
SPLASH_DELAY = 4.0
RANGE_MESSAGE = "r values must range from -1.00 to +1.00"
DESCRIPTION_TEXT = ("The Fisher Z-Transformation is a way to transform the sampling distribution of Pearson\u2019s r "
                    "(i.e. the correlation coefficient) so that it becomes normally distributed. The formula to "
                    "transform r to a z-score is: z\u2019 = .5[ln(1+r) \u2013 ln(1-r)]. The formula to transform a "
                    "Fisher z to an r is: (exp(2*z')-1 / exp(2*z')+1).")
DESCRIPTION_START = "The Fisher Z-Transformation is a way"


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def label_problem(rows, origin, labels):
    """What is wrong with the labels in a picture, or None: the margin left
    of each label's centred text must be the window's grey. `origin` is
    where the content area's corner is in the picture."""
    for name, (left, top, width, height) in labels.items():
        x0, middle = origin[0] + left, origin[1] + top + height // 2
        # The middle rows: some labels touch the picture above or the field below.
        margin = {rows[y][x] for y in range(middle - 3, middle + 4) for x in range(x0 + 1, x0 + 8)}
        if margin != {WINDOW_GREY}:
            return f"{name} shows {sorted(margin)[:4]} beside its text, not only the window's grey"
    return None
