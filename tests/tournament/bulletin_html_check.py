#!/usr/bin/env python3
"""The scores bulletin's web page read by a real HTML parser: the built door writes the page from
the fixture's data files (names with markup, quotes, ampersands, control bytes and CP437
letters), and the page must be well formed, self-contained, hold no markup of a caller's, and
show every text exactly as the files hold it, with the moment it was made.

Usage: bulletin_html_check.py VPOKER FIXTURE_DIRECTORY"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

ALLOWED = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "table", "tr", "th", "td", "p"}
VOID = {"meta"}

EXPECTED = [
    ("title", ["Vorlane Poker scores"]),
    ("h1", ["Vorlane Poker scores"]),
    ("h2", ["Records"]),
    ("tr", ["LAST ROYAL FLUSH", "<script>alert(1)</script> on March 7, 1994"]),
    ("tr", ["LAST STRAIGHT FLUSH", "?[2J?[1;31mEvil? on April 1, 1994"]),
    ("tr", ["LAST FOUR-OF-A-KIND", "NONE"]),
    ("tr", ["HIGHEST BANKROLL", 'Ren\u00e9e & "Co" <b> ($12500)']),
    ("h2", ["Tournament"]),
    ("p", ["Started March 1, 1994, 30 day(s), 24 day(s) left, 7 player(s)."]),
    ("tr", ["Place", "Player", "Bankroll"]),
    ("tr", ["1", "Carol", "$2500"]),
    ("tr", ["2", "Dave", "$1500"]),
    ("tr", ["3", "Alice", "$1500"]),
    ("tr", ["4", "Bob??Injected", "$900"]),
    ("tr", ["5", "Grace", "$700"]),
    ("tr", ["6", "Frank", "$100"]),
    ("tr", ["7", "Eve", "$-200"]),
    ("h2", ["Last winners"]),
    ("tr", ["Started", "Ended", "Winner", "Bankroll"]),
    ("tr", ["January 15, 1994", "February 28, 1994", "Winner Six", "$1000"]),
    ("tr", ["February 1, 1994", "February 28, 1994", "Winner Five", "$2750"]),
    ("tr", ["January 1, 1994", "January 31, 1994", "Winner \u00e4our", "$900"]),
    ("tr", ["December 1, 1993", "December 31, 1993", "Winner Three", "$-50"]),
    ("tr", ["November 1, 1993", "November 30, 1993", "</td><td>x", "$4200"]),
    ("tr", ["October 1, 1993", "October 31, 1993", "Winner One", "$3100"]),
    ("p", ["Made March 7, 1994 at 12:00"]),
]


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems = []
        self.open = []
        self.found = []  # (element, [texts]) for the elements that carry text
        self.cells = None
        self.text = None
        self.doctype = False

    def handle_decl(self, decl):
        self.doctype = decl.lower() == "doctype html"

    def handle_starttag(self, tag, attributes):
        if tag not in ALLOWED:
            self.problems.append(f"element <{tag}> on the page")
        for name, value in attributes:
            if name in ("src", "href") or (value and "url(" in value):
                self.problems.append(f"an outside asset: {name}={value}")
        if tag == "meta" and ("charset", "utf-8") not in attributes:
            self.problems.append(f"meta without charset utf-8: {attributes}")
        if tag not in VOID:
            self.open.append(tag)
        if tag == "tr":
            self.cells = []
        elif tag in ("th", "td", "title", "h1", "h2", "p"):
            self.text = ""

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.problems.append(f"</{tag}> closes {self.open[-1:] or 'nothing'}")
            return
        self.open.pop()
        if tag in ("th", "td"):
            self.cells.append(self.text)
            self.text = None
        elif tag in ("title", "h1", "h2", "p"):
            self.found.append((tag, [self.text]))
            self.text = None
        elif tag == "tr":
            self.found.append(("tr", self.cells))
            self.cells = None

    def handle_data(self, data):
        if self.text is not None:
            self.text += data
        elif data.strip() and (not self.open or self.open[-1] != "style"):
            self.problems.append(f"text outside an element: {data!r}")


def main():
    vpoker, fixture = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as directory:
        for name in os.listdir(fixture):
            shutil.copy(os.path.join(fixture, name), directory)
        before = {name: open(os.path.join(directory, name), "rb").read() for name in os.listdir(directory)}
        # The door's clock set to a moment of the test's choosing, for the line of when the page
        # was made.
        environment = dict(os.environ, VPOKER_CLOCK_START="1994-03-07T12:00:00")
        run = subprocess.run(
            [vpoker, "bulletin", "html", "scores.html"], cwd=directory, capture_output=True, env=environment
        )
        if run.returncode != 0:
            print(f"vpoker exited with {run.returncode}: {run.stderr!r}")
            return 1
        for name, data in before.items():
            if open(os.path.join(directory, name), "rb").read() != data:
                print(f"{name} changed")
                return 1
        raw = open(os.path.join(directory, "scores.html"), "rb").read()
    page = Page()
    page.feed(raw.decode("utf-8"))  # not UTF-8: the test fails here
    page.close()
    problems = page.problems
    if not page.doctype:
        problems.append("no <!DOCTYPE html>")
    if page.open:
        problems.append(f"left open: {page.open}")
    if page.found != EXPECTED:
        problems.append("the page's texts differ:")
        for index in range(max(len(page.found), len(EXPECTED))):
            got = page.found[index] if index < len(page.found) else None
            wanted = EXPECTED[index] if index < len(EXPECTED) else None
            if got != wanted:
                problems.append(f"  {index}: got {got!r}, expected {wanted!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
