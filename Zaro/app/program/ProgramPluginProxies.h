#pragma once
// The proxies plug-ins receive in the program: the scripting layer's own.

#include "Zaro/scripting/plugins/PluginProxies.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"

class ProgramPluginProxies : public PluginProxies {
public:
    ZRRecordPtr recordWithKRecord(KRecord* record) override
    {
        return ZRRecord::recordWithKRecord(record);
    }
    ZRDatabasePtr databaseWithKBase(KBase2* kbase) override
    {
        return ZRDatabase::databaseWithKBase(kbase);
    }
    KRecord* recordOfProxy(ZRRecord* record) override { return record ? record->krecord() : nullptr; }
    PluginRecordType scriptTypeCodeOfRecord(const KRecord* record) override
    {
        return PluginRecordType(::scriptTypeCodeOfRecord(const_cast<KRecord*>(record)));
    }
};
