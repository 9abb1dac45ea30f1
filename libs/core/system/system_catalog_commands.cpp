// System commands for the script's message catalogue (one at a time).
#include <memory>
#include <string>

#include "framework/args.h"
#include "framework/catalog.h"
#include "base/error_codes.h"
#include "libs/core/system/system_handlers.h"

namespace core {
namespace {

std::unique_ptr<fw::Catalog>& scriptCatalog() {
    static std::unique_ptr<fw::Catalog> catalog;
    return catalog;
}

}  // namespace

void closeScriptCatalog() { scriptCatalog().reset(); }

int cmdOpenCatalog(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    std::string name(fw::checkStringView(L, 1));
    int32_t version = fw::optInteger(L, 2, 0);
    closeScriptCatalog();
    // A catalogue that does not exist for the user's language is no error:
    // the script's default texts are then used.
    std::string path = fw::findCatalogFile(name);
    if (path.empty()) return 0;
    auto catalog = std::make_unique<fw::Catalog>();
    if (int32_t err = fw::loadCatalogFile(path, *catalog)) return err;
    if (version != 0 && catalog->version != version) return 0;
    scriptCatalog() = std::move(catalog);
    return 0;
}

int cmdCloseCatalog(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    closeScriptCatalog();
    return 0;
}

int cmdGetCatalogString(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t id = fw::checkInteger(L, 1);
    const std::string* text = scriptCatalog() ? scriptCatalog()->find(id) : nullptr;
    if (!text) {
        vm::vmPushValue(L, 2);
        return 1;
    }
    vm::vmPushBytes(L, text->data(), text->size());
    return 1;
}

}  // namespace core
