#!/usr/bin/env python3
"""What the portable zip carries: both programs, the licence, the Czech
read-me as the program behaves, and the toolkit's Czech catalogue in the
place wxWidgets looks for it (cs\\wxstd.mo beside the programs).

Usage: package_test.py ZIP
"""
import gettext
import io
import sys
import zipfile


def main():
    archive = zipfile.ZipFile(sys.argv[1])
    names = archive.namelist()
    top = names[0].split("/")[0]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)
            print("FAIL:", message)

    for name in ("heslovna.exe", "heslovna-cli.exe", "LICENSE.txt", "CTIMNE.txt", "cs/wxstd.mo"):
        check(f"{top}/{name}" in names, f"not in the zip: {name}")
    if f"{top}/cs/wxstd.mo" in names:
        catalogue = gettext.GNUTranslations(io.BytesIO(archive.read(f"{top}/cs/wxstd.mo")))
        # The default caption of a message box and the file dialog's filter.
        for english, czech in (("Message", "Zpráva"), ("%s files (%s)|%s", "Soubory %s (%s)|%s"), ("&Yes", "&Ano")):
            check(catalogue.gettext(english) == czech, f"catalogue: {english!r} -> {catalogue.gettext(english)!r}")
    if f"{top}/CTIMNE.txt" in names:
        readme = archive.read(f"{top}/CTIMNE.txt").decode("utf-8-sig")
        check("bez diakritiky" in readme and "západoevropských" not in readme, "read-me: the AES-128 rule")
        check("Instalátor" in readme and "Program Files" in readme, "read-me: what the installer does")
        check("--help" in readme and "cs\\wxstd.mo" in readme, "read-me: --help and the catalogue")
        check("shell:sendto" in readme and "--encrypt" in readme and "--decrypt" in readme,
              "read-me: adding the commands to Send to")
        check("UTF-8" in readme and "< heslo.txt" in readme and "852" in readme, "read-me: a password from a file")
    print("FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
