#pragma once
// Sheets whose save panels and name editors are cancelled, as a user who
// closes them does; each test decides how its alerts are answered.

#include "platform/gui/Sheets.h"

namespace testsupport {

class PanelCancellingSheets : public platform::SheetPresenter {
public:
    void presentSavePanel(QWidget*, const platform::SavePanelRequest&,
                          platform::SavePanelCompletion completion) override
    {
        completion(platform::PanelCancelButton, {});
    }
    void presentNameEditor(QWidget*, const platform::NameEditorRequest&,
                           platform::NameEditorCompletion completion) override
    {
        completion(0, {});
    }
};

} // namespace testsupport
