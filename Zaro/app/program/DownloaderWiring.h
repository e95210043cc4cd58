#pragma once
// The downloader helper (varnogetd, beside the program) prepared at start-up,
// next to the text-extraction helper, so that captures from web pages and
// snapshots of links find it running.

class ZaroDelegate;

void wireDownloader(ZaroDelegate& delegate);
