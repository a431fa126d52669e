// The registry of component and asset types that data may name. Each gameplay folder registers its own
// types through one register...Components(ComponentRegistry&) call that app/ makes; nothing registers itself.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Asset.h"
#include "platform/Component.h"

class ComponentRegistry {
public:
    struct ComponentType {
        std::string name;
        std::function<std::unique_ptr<Component>()> create;
        uint8_t hooks = 0;
        // Checks on a fully loaded component (a required sibling, a table's shape).
        std::function<void(Component&, const DataContext&, DataReport&)> validate;
    };
    struct AssetType {
        std::string name;
        std::function<std::unique_ptr<Asset>()> create;
    };

    template <class T>
    ComponentType& add(const std::string& name) {
        ComponentType& t = components_[name];
        t.name = name;
        t.create = [] { return std::make_unique<T>(); };
        t.hooks = componentHooks<T>();
        return t;
    }
    template <class T>
    void addAsset(const std::string& name) {
        assets_[name] = {name, [] { return std::make_unique<T>(); }};
    }

    const ComponentType* component(const std::string& name) const {
        auto it = components_.find(name);
        return it == components_.end() ? nullptr : &it->second;
    }
    const AssetType* asset(const std::string& name) const {
        auto it = assets_.find(name);
        return it == assets_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, ComponentType>& components() const { return components_; }
    const std::map<std::string, AssetType>& assets() const { return assets_; }

private:
    std::map<std::string, ComponentType> components_;
    std::map<std::string, AssetType> assets_;
};
