// What a screen reader hears of a form on Windows. Narrator and NVDA read a window through
// Active Accessibility's object for its client area (UI Automation reads a window without a
// provider of its own through the same object). Windows makes that object for any window; for a
// window of ours it says "client" and reads nothing but the control that has the focus, where
// for a dialog of its own it says "dialog" and reads the dialog's text as the window opens. A
// form that holds controls answers WM_GETOBJECT with Windows' own object, children, states,
// places and navigation unchanged, but the role of a dialog and the text of its labels as its
// description.
//
// Dynamic annotation (IAccPropServices::SetHwndProp) would say the same in fewer lines, but Wine 8
// has it only as stubs that refuse every call; the answer to WM_GETOBJECT goes through oleacc's
// LresultFromObject, which Wine implements, so Wine's clients can read it too.

#include "vcl/win32/Win32Widgetset.h"

#include <ole2.h>
#include <oleacc.h>
#include <string>

namespace {

// Whether the calls are about the object itself, not one of its children.
bool IsSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

template <class F> F Proc(HMODULE module, const char* name)
{
    // Through void (*)(): the one function pointer type any other may be cast from.
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

HMODULE SystemLibrary(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    return LoadLibraryW((std::wstring(folder, n) + L"\\" + name).c_str());
}

// Active Accessibility and COM, loaded from the system's folder when the first screen reader
// asks, and COM started on the windows' thread for the rest of the program (a thread that has it
// already keeps its own): a program nobody reads does not load them at its start, which under
// Wine costs more than the rest of the start-up.
struct Accessibility {
    decltype(&CreateStdAccessibleObject) standardObject = nullptr;
    decltype(&LresultFromObject) lresultFromObject = nullptr;
    decltype(&SysAllocStringLen) allocString = nullptr;
    bool ready = false;
};

const Accessibility& Libraries()
{
    static const Accessibility libraries = [] {
        Accessibility a;
        HMODULE ole32 = SystemLibrary(L"ole32.dll");
        HMODULE oleaut32 = SystemLibrary(L"oleaut32.dll");
        HMODULE oleacc = SystemLibrary(L"oleacc.dll");
        const auto start = Proc<decltype(&CoInitializeEx)>(ole32, "CoInitializeEx");
        a.standardObject
            = Proc<decltype(&CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject");
        a.lresultFromObject = Proc<decltype(&LresultFromObject)>(oleacc, "LresultFromObject");
        a.allocString = Proc<decltype(&SysAllocStringLen)>(oleaut32, "SysAllocStringLen");
        if (!start || !a.standardObject || !a.lresultFromObject || !a.allocString)
            return a;
        const HRESULT hr = start(nullptr, COINIT_APARTMENTTHREADED);
        a.ready = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
        return a;
    }();
    return libraries;
}

// Windows' object for a form's client area, with the form's role and description. It reads
// both from the form's window whenever it is asked, so a client that keeps it hears the text as
// it is now; once the window is gone it answers as Windows' object does. IDispatch goes to
// Windows' object as it is: screen readers ask through IAccessible itself.
class FormAccessible final : public IAccessible, public IOleWindow {
public:
    FormAccessible(HWND window, IAccessible* standard)
        : m_window(window)
        , m_standard(standard)
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)
            || IsEqualIID(riid, __uuidof(IAccessible)))
            *out = static_cast<IAccessible*>(this);
        else if (IsEqualIID(riid, IID_IOleWindow))
            *out = static_cast<IOleWindow*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        return m_standard->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT n, LCID locale, ITypeInfo** info) override
    {
        return m_standard->GetTypeInfo(n, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(
        REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        return m_standard->GetIDsOfNames(riid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
        DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argument) override
    {
        return m_standard->Invoke(id, riid, locale, flags, params, result, exception, argument);
    }

    // IAccessible: the role and description of a dialog, the rest Windows' own.
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!IsSelf(child) || !Form())
            return m_standard->get_accRole(child, role);
        if (!role)
            return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_DIALOG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        const TWSHandle* form = Form();
        if (!IsSelf(child) || !form || form->description.empty())
            return m_standard->get_accDescription(child, description);
        if (!description)
            return E_INVALIDARG;
        *description = Libraries().allocString(
            form->description.data(), static_cast<UINT>(form->description.size()));
        return *description ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        return m_standard->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        return m_standard->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        return m_standard->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return m_standard->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return m_standard->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return m_standard->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return m_standard->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override
    {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return m_standard->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override
    {
        return m_standard->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override
    {
        return m_standard->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return m_standard->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override
    {
        return m_standard->accSelect(how, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(
        long* left, long* top, long* width, long* height, VARIANT child) override
    {
        return m_standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        return m_standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override
    {
        return m_standard->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return m_standard->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return m_standard->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return m_standard->put_accValue(child, value);
    }

    // IOleWindow: which window the object is (WindowFromAccessibleObject asks it first).
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_INVALIDARG;
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    ~FormAccessible() { m_standard->Release(); }

    // The form's handle while its window is there and presented as a dialog; null otherwise.
    const TWSHandle* Form() const
    {
        const auto* form = dynamic_cast<const TForm*>(win32::ControlOf(m_window));
        const TWSHandle* handle = form ? form->Handle() : nullptr;
        return handle && handle->window == m_window && handle->dialog ? handle : nullptr;
    }

    HWND m_window;
    IAccessible* m_standard;
    LONG m_references = 1;
};

} // namespace

LRESULT win32::AnswerGetObject(const TWSHandle& handle, WPARAM wParam, LPARAM lParam)
{
    // The object id comes as a 32-bit value, sign-extended or not by whoever sent it.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || !handle.dialog)
        return 0;
    const Accessibility& libraries = Libraries();
    if (!libraries.ready)
        return 0;
    IAccessible* standard = nullptr;
    if (FAILED(libraries.standardObject(handle.window, OBJID_CLIENT, __uuidof(IAccessible),
            reinterpret_cast<void**>(&standard))))
        return 0;
    auto* object = new FormAccessible(handle.window, standard);
    const LRESULT answer = libraries.lresultFromObject(
        __uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
    object->Release();
    // A failure comes back as a negative HRESULT; Windows' own object is then better than none.
    return answer > 0 ? answer : 0;
}

void TWSForm::SetAccessibility(TForm& form, bool dialog, const std::string& description)
{
    TWSHandle& handle = *form.Handle();
    const std::wstring text = win32::Wide(description);
    const bool changed = handle.dialog != dialog || handle.description != text;
    handle.dialog = dialog;
    handle.description = text;
    // A screen reader that holds the object reads it again.
    if (changed && IsWindowVisible(handle.window))
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, handle.window, OBJID_CLIENT, CHILDID_SELF);
}
