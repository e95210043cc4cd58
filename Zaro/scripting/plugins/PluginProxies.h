#pragma once
// How the plug-in host makes the proxies plug-ins receive. The scripting
// layer installs the real ones (ZRRecord, ZRDatabase); until then, and in
// tests, whatever is installed answers. Without any, plug-ins receive null
// proxies and every record type reads as unknown.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

class KBase2;
class KRecord;

class PluginProxies {
public:
    virtual ~PluginProxies();
    // Null for a null record or database.
    virtual ZRRecordPtr recordWithKRecord(KRecord* record) = 0;
    virtual ZRDatabasePtr databaseWithKBase(KBase2* kbase) = 0;
    // The four-character script code of the record's content type; the code
    // of "unknown" for a null record.
    virtual PluginRecordType scriptTypeCodeOfRecord(const KRecord* record) = 0;
    // The record a proxy a plug-in answered stands for; null when it stands
    // for none (or the proxies cannot tell).
    virtual KRecord* recordOfProxy(ZRRecord* record)
    {
        (void)record;
        return nullptr;
    }
};
