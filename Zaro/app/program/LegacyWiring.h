#pragma once
// The older database format in the program: the shell's offer to convert
// an older database runs the conversion, and the old rich texts are written
// as packages by the text-extraction helper.

class ZaroDelegate;

void wireLegacy(ZaroDelegate& delegate);
