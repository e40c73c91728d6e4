#pragma once

// Sets the process up for the user's language at start-up: the C library
// locale from the system (GTK's own dialogs, the file chooser among them,
// follow it), except for numbers, which keep the C locale's decimal point
// because they are written into PDF files; and the toolkit's Czech
// catalogue for its stock buttons, whatever the system language, since
// every text of the program is Czech. Returns whether the catalogue was
// found; without it the toolkit's labels stay English.
bool SetUpToolkitLanguage();
