#pragma once
// The kinds of windows the program makes: the database browser and the
// document window, registered with the delegate by their interface names.

class ZaroDelegate;

void registerWindowKinds(ZaroDelegate& delegate);
