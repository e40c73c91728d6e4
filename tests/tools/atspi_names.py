#!/usr/bin/python3
"""Prints what a screen reader is told about the windows of one process,
over AT-SPI: one line per accessible object, its role and its name,
indented by depth.  Usage: atspi_names.py PID"""
import sys

import pyatspi


def walk(node, depth, out):
    out.append("%s%s\t%s" % ("  " * depth, node.getRoleName(), node.name))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            out = []
            walk(app, 0, out)
            print("\n".join(out))
            return 0
    print("no application with process id %d on the accessibility bus" % pid, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
