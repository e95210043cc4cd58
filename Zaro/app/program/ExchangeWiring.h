#pragma once
// The exchange layer joined up in the program: the import reads the storage
// lists and templates the export writes, the shell's import, export and
// maintenance commands and the database core reach the real import and
// export, and the panels learn of databases closed for maintenance.

class ZaroDelegate;

void wireExchange(ZaroDelegate& delegate);
