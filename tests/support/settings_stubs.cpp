#include "settings_stubs.h"

#include "core/about_services.h"
#include "core/color_carrier.h"
#include "core/settings_services.h"

QList<StubCall> &StubCalls()
{
    static QList<StubCall> calls;
    return calls;
}

std::function<void(ColorCarrier *, ColorCarrier *, ColorCarrier *)> &UISettingsStubAction()
{
    static std::function<void(ColorCarrier *, ColorCarrier *, ColorCarrier *)> action;
    return action;
}

__attribute__((weak)) void ShowChangePassword(int formColor)
{
    StubCalls().append({QStringLiteral("ShowChangePassword"), {formColor}});
}

__attribute__((weak)) int ShowBackupHelp(int formColor, int memoColor)
{
    StubCalls().append({QStringLiteral("ShowBackupHelp"), {formColor, memoColor}});
    return 0;
}

__attribute__((weak)) void ShowUsers(int formColor, int gridColor)
{
    StubCalls().append({QStringLiteral("ShowUsers"), {formColor, gridColor}});
}

__attribute__((weak)) void ShowUISettings(QWidget *, DbGrid *, ColorCarrier *selectedRow, ColorCarrier *form,
                                          ColorCarrier *control)
{
    StubCalls().append({QStringLiteral("ShowUISettings"), {selectedRow->color(), form->color(), control->color()}});
    if (UISettingsStubAction())
        UISettingsStubAction()(selectedRow, form, control);
}

__attribute__((weak)) void ShowAbout()
{
    StubCalls().append({QStringLiteral("ShowAbout"), {}});
}
