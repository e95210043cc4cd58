#pragma once
// The capture joined to the program: the record views' drag and drop, the
// clipboard's capture hook, the scripts' paste, and what the capture asks of
// the windows.

class ZaroDelegate;

void wireCapture(ZaroDelegate& delegate);
