#pragma once

// The settings a widget test reads and writes, in a place of its own: on
// Linux the folder that XDG_CONFIG_HOME names (one of the test's temporary
// folders), on Windows keys of the test's own below HKEY_CURRENT_USER, deleted
// when the next place is taken or the object goes (under Wine the registry is
// the prefix's, shared by every program run in it).

#include "Registry.h"

#include <QString>

#include <memory>
#include <string>

#ifdef _WIN32
#include "../registry/StoreScratch.h"
#endif

namespace testsupport {

class TestSettings {
public:
    // From now on the settings of `product` are read and written in the
    // test's place; `configFolder` is the folder Linux keeps them in.
    void Use(const std::string& product, const QString& configFolder)
    {
#ifdef _WIN32
        (void)configFolder;
        m_scratch.reset();
        m_scratch = std::make_unique<registrytest::StoreScratch>();
        registry::SetSettingsProduct(m_scratch->Product(product));
#else
        qputenv("XDG_CONFIG_HOME", configFolder.toLocal8Bit());
        registry::SetSettingsProduct(product);
#endif
    }

private:
#ifdef _WIN32
    std::unique_ptr<registrytest::StoreScratch> m_scratch;
#endif
};

} // namespace testsupport
