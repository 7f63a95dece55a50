// clang-format off
#include <initguid.h>
#include <windows.h>
#include <oleacc.h>
// clang-format on

#include "win32_accessible.h"

#include "spoken_caption.h"
#include "win32_text.h"

namespace piko::win32 {

AccessibleNames::AccessibleNames() {
    // The destructor releases the one reference obtained here. On failure the pointer stays null,
    // and Name and Forget then do nothing.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&services_)))) {
        services_ = nullptr;
    }
}

AccessibleNames::~AccessibleNames() {
    if (services_ != nullptr) services_->Release();
}

void AccessibleNames::Name(HWND control, const std::string& caption) {
    if (services_ == nullptr) return;
    const std::wstring name = Wide(SpokenCaption(caption));
    // OBJID_CLIENT with CHILDID_SELF means the control itself, not an item inside it. Forget must
    // use the same pair to reach this name.
    services_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                              PROPID_ACC_NAME, name.c_str());
}

void AccessibleNames::Forget(HWND control) {
    if (services_ == nullptr) return;
    MSAAPROPID name = PROPID_ACC_NAME;
    services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
}

}  // namespace piko::win32
