#pragma once

// Places of a test's own for settings, removed with all they hold when the
// scratch goes: on Linux a temporary folder that XDG_CONFIG_HOME names; on
// Windows keys below HKEY_CURRENT_USER named after the process (under Wine
// the registry is the prefix's, shared by every program run in it).

#include "Registry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "WindowsErrors.h"
#include <windows.h>
#include <sddl.h>
#else
#include "DeniedPath.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#endif

namespace registrytest {

// A place made to refuse writes while the object lives.
class WriteDenial {
public:
    virtual ~WriteDenial() = default;
    virtual bool Denied() const = 0;
    virtual std::string Problem() const = 0;
    // The error number a refused write gives.
    virtual int WriteError() const = 0;
};

// A place where no store can be made, and the failure a write there gives.
struct Blocked {
    std::filesystem::path place;
    int errorNumber;
    std::string errorText;
};

#ifdef _WIN32

// The key below HKEY_CURRENT_USER that a place names.
inline std::wstring SubKeyOf(const std::filesystem::path& place)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\";
    const std::wstring& text = place.native();
    return text.rfind(root, 0) == 0 ? text.substr(root.size()) : text;
}

class KeyWriteDenial : public WriteDenial {
public:
    explicit KeyWriteDenial(std::wstring subKey)
        : m_subKey(std::move(subKey))
    {
        // Read access for everyone, nothing else; the owner may still put
        // the list back.
        m_status = SetList(L"D:P(A;;KR;;;WD)");
    }
    ~KeyWriteDenial() override { SetList(L"D:P(A;;KA;;;WD)"); }
    bool Denied() const override { return m_status == ERROR_SUCCESS; }
    std::string Problem() const override
    {
        return "can't deny writes to the key: " + platform::WindowsErrorText(m_status);
    }
    int WriteError() const override { return ERROR_ACCESS_DENIED; }

private:
    LONG SetList(const wchar_t* sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
            return static_cast<LONG>(::GetLastError());
        HKEY key = nullptr;
        LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, m_subKey.c_str(), 0, WRITE_DAC, &key);
        if (status == ERROR_SUCCESS) {
            status = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
            ::RegCloseKey(key);
        }
        ::LocalFree(descriptor);
        return status;
    }

    std::wstring m_subKey;
    LONG m_status = ERROR_SUCCESS;
};

class StoreScratch {
public:
    StoreScratch()
        : m_id(std::to_wstring(::GetCurrentProcessId()))
        , m_product(registry::SettingsProduct())
    {
        HKEY key = nullptr;
        m_hadProductsKey =
            ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kestrova", 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key)
            ::RegCloseKey(key);
    }
    ~StoreScratch()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, OwnKey().c_str());
        for (const std::string& product : m_products)
            ::RegDeleteTreeW(HKEY_CURRENT_USER, SubKeyOf(registry::SettingsStore::PathForProduct(product)).c_str());
        // Only when the test made it, and only when empty: other programs
        // in the same prefix may keep their settings there.
        if (!m_hadProductsKey)
            ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kestrova");
        registry::SetSettingsProduct(m_product);
    }
    StoreScratch(const StoreScratch&) = delete;
    StoreScratch& operator=(const StoreScratch&) = delete;

    // The key of the test's own places.
    std::wstring OwnKey() const { return L"Software\\Kestrova-test-" + m_id; }

    std::filesystem::path Place(const std::string& name) const
    {
        return std::filesystem::path(L"HKEY_CURRENT_USER\\" + OwnKey() + L"\\") / name;
    }
    // A product of the test's own, whose key goes with the scratch. It
    // starts empty: what a test ended before its cleanup left under the same
    // process id (Wine gives ids again soon) is removed first.
    std::string Product(const std::string& base)
    {
        m_products.push_back(base + "-test-" + std::to_string(::GetCurrentProcessId()));
        ::RegDeleteTreeW(HKEY_CURRENT_USER,
                         SubKeyOf(registry::SettingsStore::PathForProduct(m_products.back())).c_str());
        return m_products.back();
    }
    // A non-volatile key can't be made below a volatile one.
    Blocked Unwritable() const
    {
        const std::wstring volatileKey = OwnKey() + L"\\volatile";
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, volatileKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr,
                          &key, nullptr);
        if (key)
            ::RegCloseKey(key);
        return {std::filesystem::path(L"HKEY_CURRENT_USER\\" + volatileKey + L"\\Kestrova\\Orvane"),
                ERROR_CHILD_MUST_BE_VOLATILE, platform::WindowsErrorText(ERROR_CHILD_MUST_BE_VOLATILE)};
    }
    static int BadNameError() { return ERROR_INVALID_PARAMETER; }
    // Writes refused to the store at the place (it must exist).
    std::unique_ptr<WriteDenial> DenyWrites(const std::filesystem::path& place) const
    {
        return std::make_unique<KeyWriteDenial>(SubKeyOf(place));
    }

private:
    std::wstring m_id;
    std::string m_product;
    std::vector<std::string> m_products;
    bool m_hadProductsKey = false;
};

#else

class FolderWriteDenial : public WriteDenial {
public:
    explicit FolderWriteDenial(const std::filesystem::path& folder)
        : m_denied(folder, testsupport::DeniedPath::Deny::Write)
    {
    }
    bool Denied() const override { return m_denied.Denied(); }
    std::string Problem() const override { return m_denied.Problem(); }
    int WriteError() const override { return m_denied.WriteError(); }

private:
    testsupport::DeniedPath m_denied;
};

class StoreScratch {
public:
    StoreScratch()
        : m_product(registry::SettingsProduct())
    {
        char tmpl[] = "/tmp/orvane-registry-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    ~StoreScratch()
    {
        std::filesystem::remove_all(m_dir);
        registry::SetSettingsProduct(m_product);
    }
    StoreScratch(const StoreScratch&) = delete;
    StoreScratch& operator=(const StoreScratch&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }

    std::filesystem::path Place(const std::string& name) const { return m_dir / "Kestrova" / (name + ".conf"); }
    // The folder is the test's own, so the product keeps its name.
    std::string Product(const std::string& base) { return base; }
    // A plain file where the folder should be: no folder can be made there.
    Blocked Unwritable() const
    {
        std::ofstream(m_dir / "blocker") << "x";
        return {m_dir / "blocker" / "Kestrova" / "Orvane.conf", ENOTDIR, std::strerror(ENOTDIR)};
    }
    static int BadNameError() { return EINVAL; }
    std::unique_ptr<WriteDenial> DenyWrites(const std::filesystem::path& place) const
    {
        return std::make_unique<FolderWriteDenial>(place.parent_path());
    }

private:
    std::filesystem::path m_dir;
    std::string m_product;
};

#endif

} // namespace registrytest
