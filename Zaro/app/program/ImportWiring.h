#pragma once
// The shell's hooks the import answers: files and folders handed to the
// program go into the current database's incoming group (with progress and
// Cancel), and the helper programs end with the program.

class ZaroDelegate;

void wireImport(ZaroDelegate& delegate);
