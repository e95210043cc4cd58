#pragma once
// Installs the services that join import, export and maintenance: storage
// lists and templates for the import, export and import for the rebuild.
void installExchangeServices();
