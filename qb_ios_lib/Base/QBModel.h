#pragma once

// The model base: two JSON forms for every model and JSON-file persistence for the persisted ones.
//
// How a model class is written:
//
//   class MVImageModel : public QBModelOf<MVImageModel, QBModel, "MVImageModel"> {
//   public:
//       double thumbWidth = 0;
//       std::optional<std::string> thumbUrl;
//       // Stored properties and their server key paths (a dot steps into a nested dictionary; several paths
//       // hand the property, or its transformer, an object keyed by path).
//       static void describeProperties(QBPropertyTable<MVImageModel>& table) {
//           table.property("thumbWidth", &MVImageModel::thumbWidth, {"tiny.w"})
//                .property("thumbUrl", &MVImageModel::thumbUrl, {"tiny.url"});
//       }
//       void setDefaultValues() override;                                   // superclass's first
//       std::optional<nlohmann::json> propertyJSONDictionary() const override;   // superclass's keys first
//       void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& d) override;
//   };
//
// - QBModelOf<T, Base, "Name"> gives T its class object (a QBModelClass), typed class operations
//   (T::create(), T::modelFromDisk(), T::modelFromResponseJSONDictionary(...), ...) and objectClass().
//   The name is written out, never taken from typeid, because it names files on disk.
// - Class-level hooks (saveKey, savePath, classForParsingPropertyJSONDictionary) are virtual operations of the
//   class object. A class overrides them by declaring `struct MetaHooks : Base::MetaHooks { ... }`; a class
//   that declares none inherits its superclass's, as class operations are inherited. The class object is a
//   QBModelClassOf<T, T::MetaHooks>, so inside a hook name() is the class that was asked.
// - Models are always made through create() (or the class operations), which calls init() and so
//   setDefaultValues() once the object is whole; they live in a std::shared_ptr.
// - Process-wide managers: `static std::shared_ptr<T> sharedManager() { return platform::Shared<T>::get(
//   [] { return T::modelFromDisk(); }); }` — created through modelFromDisk of the class that asked.
// - Per-account stores: `using MetaHooks = QBAccountSaveKey<Base::MetaHooks>;` (class name followed by the
//   account id) and observeAccountChanges() once made.

#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class QBModel;

// What a server value did to a property.
enum class QBMapResult {
    Set,  // the property took the value
    Keep, // null or a value of another kind: the property keeps its default
    Fail, // a transformer or a nested model refused it: the whole model fails
};

// One stored property of a model class, type-erased.
struct QBModelProperty {
    std::string name;
    // Server key paths; empty when the property is stored but not mapped from the server form.
    std::vector<std::string> keyPaths;
    std::function<QBMapResult(QBModel&, const nlohmann::json&)> setFromResponse;
    // The server value for the reverse mapping; nothing leaves the key out.
    std::function<std::optional<nlohmann::json>(const QBModel&)> toResponse;
    std::function<bool(const QBModel&, const QBModel&)> equals;
    std::function<size_t(const QBModel&)> hash;
    std::function<void(QBModel& to, const QBModel& from)> copy;
};

// The class object of a model class: its name, superclass, stored properties, the class hooks and the class
// operations, which act for this class (a subclass's class object makes instances of the subclass).
class QBModelClass {
public:
    QBModelClass(std::string name, const QBModelClass* superclass);
    virtual ~QBModelClass() = default;
    QBModelClass(const QBModelClass&) = delete;
    QBModelClass& operator=(const QBModelClass&) = delete;

    const std::string& name() const { return name_; }
    const QBModelClass* superclass() const { return superclass_; }
    // This class or one of its subclasses.
    bool isSubclassOfClass(const QBModelClass& other) const;
    // Every stored property, the superclass's first; a property redeclared under the same name replaces the
    // inherited one in place.
    const std::vector<QBModelProperty>& properties() const { return properties_; }

    // A new instance with its defaults set.
    virtual std::shared_ptr<QBModel> create() const = 0;

    // Hooks. The save key names the class's file; the base answers the class name.
    virtual std::optional<std::string> saveKey() const;
    // The documents folder followed by the save key; nothing when there is no save key.
    virtual std::optional<std::filesystem::path> savePath() const;
    // The class to make for a property dictionary (or none); the base answers this class. An answer that is not
    // this class or one of its subclasses is ignored.
    virtual const QBModelClass& classForParsingPropertyJSONDictionary(const nlohmann::json* dictionary) const;

    // Loading never fails: a missing or unreadable file gives a model with its defaults.
    std::shared_ptr<QBModel> modelFromDisk() const;
    std::shared_ptr<QBModel> modelFromDiskWithPath(const std::optional<std::filesystem::path>& path) const;
    // The property dictionary stored at the path (nothing: savePath), or nothing.
    std::optional<nlohmann::json>
    propertyJSONDictionaryFromDiskWithPath(const std::optional<std::filesystem::path>& path) const;

    std::shared_ptr<QBModel> modelFromPropertyJSONDictionary(const nlohmann::json& dictionary) const;
    // Elements that are not dictionaries are skipped; a missing array gives an empty one.
    std::vector<std::shared_ptr<QBModel>> modelsFromPropertyJSONArray(const nlohmann::json& array) const;

    // Server form: nothing when the value is not a dictionary, a key path runs through a value that is not a
    // dictionary, or a transformer refuses a value.
    std::shared_ptr<QBModel> modelFromResponseJSONDictionary(const nlohmann::json& dictionary) const;
    // All or nothing: nothing when the value is not an array or any element fails.
    std::optional<std::vector<std::shared_ptr<QBModel>>> modelsFromResponseJSONArray(const nlohmann::json& array) const;

protected:
    void addProperties(std::vector<QBModelProperty> own);

private:
    std::string name_;
    const QBModelClass* superclass_;
    std::vector<QBModelProperty> properties_;
};

class QBModel : public std::enable_shared_from_this<QBModel> {
public:
    using MetaHooks = QBModelClass;

    QBModel() = default;
    virtual ~QBModel() = default;
    QBModel(const QBModel&) = delete;
    QBModel& operator=(const QBModel&) = delete;

    static const QBModelClass& modelClass();
    static std::shared_ptr<QBModel> create();
    // The class of this object (the class that made it).
    virtual const QBModelClass& objectClass() const;

    // Runs once when the model is made; calls setDefaultValues.
    virtual void init();
    // Subclasses call the superclass's first, then set their own fields.
    virtual void setDefaultValues() {}
    // The property form. The base has none; subclasses start from the superclass's dictionary (or an empty
    // object) and add their keys.
    virtual std::optional<nlohmann::json> propertyJSONDictionary() const { return std::nullopt; }
    // Subclasses call the superclass's first, then read their keys with the typed getters.
    virtual void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& /*dictionary*/) {}

    // Compact bytes of the property form; nothing when there is none.
    std::optional<std::string> propertyJSONData() const;
    // What a save writes: the property form with any text that is not UTF-8 mended (U+FFFD for the bad bytes,
    // logged once per object), so one bad text never costs the whole file; empty when there is no property form.
    std::string propertyJSONDataForSaving() const;
    // The server form through the reverse mapping.
    std::optional<nlohmann::json> responseJSONDictionary() const;

    // Merges the file at the class's save path, if any, without resetting first.
    void mergeValuesFromDisk();
    // Debounced: written once, 1.0 s after the last request for the same object and path.
    void saveToDisk();
    void saveToDiskWithPath(const std::optional<std::filesystem::path>& path);
    // Written at once; the new text replaces the old file in one rename, so the file is never missing or cut.
    void saveToDiskImmediately();
    void saveToDiskImmediatelyWithPath(const std::optional<std::filesystem::path>& path);

    // The same object, or one of exactly the same class whose stored properties are pairwise equal.
    virtual bool isEqual(const QBModel& other) const;
    // Exclusive-or of the stored properties' hashes.
    virtual size_t hash() const;
    // A new model of the same class with the same stored property values.
    virtual std::shared_ptr<QBModel> copy() const;

    // The property form of each model in order; models without one are left out.
    static nlohmann::json propertyJSONDictionaryArrayWithModels(const std::vector<std::shared_ptr<QBModel>>& models);
    template <class M>
    static nlohmann::json propertyJSONDictionaryArrayWithModels(const std::vector<std::shared_ptr<M>>& models) {
        return propertyJSONDictionaryArrayWithModels(
            std::vector<std::shared_ptr<QBModel>>(models.begin(), models.end()));
    }

protected:
    // For per-account stores: on every account change, reset to defaults, merge the new account's file, then
    // accountDataDidReload().
    void observeAccountChanges();
    virtual void accountDataDidReload() {}

private:
    // Writes a pending debounced save of the class's own path at once, to the file named when it was asked.
    void flushPendingDefaultSave();

    platform::NotificationToken accountToken_;
    // Set while a debounced save of the class's own path waits: the file it was asked for (nothing: none).
    std::optional<std::optional<std::filesystem::path>> pendingDefaultSave_;
    mutable bool warnedInvalidText_ = false;
};

// Save key of a per-account store: the class name followed directly by the account id in decimal.
template <class Hooks> class QBAccountSaveKey : public Hooks {
public:
    using Hooks::Hooks;
    std::optional<std::string> saveKey() const override;
};

std::string qbAccountSaveKey(const std::string& className);

template <class Hooks> std::optional<std::string> QBAccountSaveKey<Hooks>::saveKey() const {
    return qbAccountSaveKey(this->name());
}

// ---- Server values of typed properties ----
//
// null, or a value of another kind, keeps the property's default; numeric properties also take a decimal
// text and text properties a number, written in decimal.

namespace qb_detail {

std::optional<double> parseDecimal(std::string_view text);
std::optional<int64_t> parseDecimalInteger(std::string_view text);
std::string numberText(const nlohmann::json& number);

template <class T> struct IsSharedModel : std::false_type {};
template <class U> struct IsSharedModel<std::shared_ptr<U>> : std::bool_constant<std::is_base_of_v<QBModel, U>> {};
template <class T> struct IsVector : std::false_type {};
template <class E> struct IsVector<std::vector<E>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class E> struct IsOptional<std::optional<E>> : std::true_type {};

template <class V> QBMapResult readNumber(const nlohmann::json& value, V& out) {
    if (value.is_boolean()) {
        out = static_cast<V>(value.get<bool>() ? 1 : 0);
        return QBMapResult::Set;
    }
    if constexpr (std::is_same_v<V, bool>) {
        if (value.is_number()) {
            out = value.get<double>() != 0;
            return QBMapResult::Set;
        }
        if (value.is_string()) {
            auto parsed = parseDecimal(value.get_ref<const std::string&>());
            if (!parsed)
                return QBMapResult::Keep;
            out = *parsed != 0;
            return QBMapResult::Set;
        }
        return QBMapResult::Keep;
    } else if constexpr (std::is_floating_point_v<V>) {
        std::optional<double> number;
        if (value.is_number())
            number = value.get<double>();
        else if (value.is_string())
            number = parseDecimal(value.get_ref<const std::string&>());
        // Beyond a float's range the conversion is undefined.
        if (!number || std::fabs(*number) > static_cast<double>(std::numeric_limits<V>::max()))
            return QBMapResult::Keep;
        out = static_cast<V>(*number);
        return QBMapResult::Set;
    } else {
        // Integers truncate toward zero; a value out of the property's range keeps the default.
        if (value.is_number_integer() || value.is_number_unsigned()) {
            if (value.is_number_unsigned()) {
                auto u = value.get<uint64_t>();
                if (u > static_cast<uint64_t>(std::numeric_limits<V>::max()))
                    return QBMapResult::Keep;
                out = static_cast<V>(u);
                return QBMapResult::Set;
            }
            auto i = value.get<int64_t>();
            if (!std::in_range<V>(i))
                return QBMapResult::Keep;
            out = static_cast<V>(i);
            return QBMapResult::Set;
        }
        std::optional<double> number;
        if (value.is_number_float()) {
            number = value.get<double>();
        } else if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            if (auto whole = parseDecimalInteger(text)) {
                if (!std::in_range<V>(*whole))
                    return QBMapResult::Keep;
                out = static_cast<V>(*whole);
                return QBMapResult::Set;
            }
            number = parseDecimal(text);
        }
        if (!number)
            return QBMapResult::Keep;
        double truncated = std::trunc(*number);
        const double lowest = static_cast<double>(std::numeric_limits<V>::min());
        const double beyond = std::ldexp(1.0, std::numeric_limits<V>::digits);
        if (!(truncated >= lowest && truncated < beyond))
            return QBMapResult::Keep;
        out = static_cast<V>(truncated);
        return QBMapResult::Set;
    }
}

template <class V> QBMapResult readValue(const nlohmann::json& value, V& out) {
    if (value.is_null())
        return QBMapResult::Keep;
    if constexpr (std::is_arithmetic_v<V>) {
        return readNumber(value, out);
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (value.is_string()) {
            out = value.get<std::string>();
            return QBMapResult::Set;
        }
        if (value.is_number()) {
            out = numberText(value);
            return QBMapResult::Set;
        }
        return QBMapResult::Keep;
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        out = value;
        return QBMapResult::Set;
    } else if constexpr (IsOptional<V>::value) {
        typename V::value_type inner{};
        auto result = readValue(value, inner);
        if (result == QBMapResult::Set)
            out = std::move(inner);
        return result;
    } else if constexpr (IsSharedModel<V>::value) {
        using U = typename V::element_type;
        if (!value.is_object())
            return QBMapResult::Keep;
        auto model = U::modelClass().modelFromResponseJSONDictionary(value);
        if (!model)
            return QBMapResult::Fail;
        out = std::static_pointer_cast<U>(model);
        return QBMapResult::Set;
    } else if constexpr (IsVector<V>::value) {
        if (!value.is_array())
            return QBMapResult::Keep;
        V items;
        items.reserve(value.size());
        bool keep = false;
        for (const auto& element : value) {
            typename V::value_type item{};
            auto result = readValue(element, item);
            if (result == QBMapResult::Fail)
                return QBMapResult::Fail;
            if (result == QBMapResult::Keep)
                keep = true;
            items.push_back(std::move(item));
        }
        // One element of another kind keeps the whole default rather than a list with holes.
        if (keep)
            return QBMapResult::Keep;
        out = std::move(items);
        return QBMapResult::Set;
    } else {
        static_assert(sizeof(V) == 0, "no server mapping for this property type");
    }
}

template <class V> std::optional<nlohmann::json> writeValue(const V& value) {
    if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, std::string>) {
        return nlohmann::json(value);
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        if (value.is_null())
            return std::nullopt;
        return value;
    } else if constexpr (IsOptional<V>::value) {
        if (!value)
            return std::nullopt;
        return writeValue(*value);
    } else if constexpr (IsSharedModel<V>::value) {
        if (!value)
            return std::nullopt;
        return value->responseJSONDictionary();
    } else if constexpr (IsVector<V>::value) {
        auto array = nlohmann::json::array();
        for (const auto& element : value)
            if (auto written = writeValue(element))
                array.push_back(std::move(*written));
        return array;
    } else {
        static_assert(sizeof(V) == 0, "no server mapping for this property type");
    }
}

template <class V> bool valueEquals(const V& a, const V& b) {
    if constexpr (IsSharedModel<V>::value) {
        if (!a || !b)
            return !a && !b;
        return a == b || a->isEqual(*b);
    } else if constexpr (IsVector<V>::value) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return valueEquals(x, y); });
    } else if constexpr (IsOptional<V>::value) {
        if (!a || !b)
            return !a && !b;
        return valueEquals(*a, *b);
    } else {
        return a == b;
    }
}

template <class V> size_t valueHash(const V& value) {
    if constexpr (IsSharedModel<V>::value) {
        return value ? value->hash() : 0;
    } else if constexpr (IsVector<V>::value) {
        size_t h = value.size();
        for (const auto& element : value)
            h = h * 31 + valueHash(element);
        return h;
    } else if constexpr (IsOptional<V>::value) {
        return value ? valueHash(*value) : 0;
    } else {
        return std::hash<V>{}(value);
    }
}

} // namespace qb_detail

// Turns a server value into a property value; nothing refuses the value, and the model then fails. The reverse,
// when given, writes the server form back.
template <class V> struct QBValueTransformer {
    std::function<std::optional<V>(const nlohmann::json&)> forward;
    std::function<std::optional<nlohmann::json>(const V&)> reverse;
};

// The table a class fills in its describeProperties: its own stored properties and their server key paths.
template <class T> class QBPropertyTable {
public:
    template <class V>
    QBPropertyTable& property(std::string name, V T::*member, std::vector<std::string> keyPaths = {},
                              QBValueTransformer<V> transformer = {}) {
        QBModelProperty p;
        p.name = std::move(name);
        p.keyPaths = std::move(keyPaths);
        p.setFromResponse = [member, forward = std::move(transformer.forward)](QBModel& model,
                                                                               const nlohmann::json& value) {
            auto& field = static_cast<T&>(model).*member;
            if (value.is_null())
                return QBMapResult::Keep;
            if (forward) {
                auto transformed = forward(value);
                if (!transformed)
                    return QBMapResult::Fail;
                field = std::move(*transformed);
                return QBMapResult::Set;
            }
            return qb_detail::readValue(value, field);
        };
        p.toResponse = [member, reverse = std::move(transformer.reverse)](const QBModel& model) {
            const auto& field = static_cast<const T&>(model).*member;
            if (reverse)
                return reverse(field);
            return qb_detail::writeValue(field);
        };
        p.equals = [member](const QBModel& a, const QBModel& b) {
            return qb_detail::valueEquals(static_cast<const T&>(a).*member, static_cast<const T&>(b).*member);
        };
        p.hash = [member](const QBModel& model) { return qb_detail::valueHash(static_cast<const T&>(model).*member); };
        p.copy = [member](QBModel& to, const QBModel& from) {
            static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
        };
        properties.push_back(std::move(p));
        return *this;
    }

    std::vector<QBModelProperty> properties;
};

// The class object of T, with the hooks of Hooks.
template <class T, class Hooks> class QBModelClassOf final : public Hooks {
public:
    QBModelClassOf(std::string name, const QBModelClass* superclass) : Hooks(std::move(name), superclass) {
        if constexpr (requires(QBPropertyTable<T> & table) { T::describeProperties(table); }) {
            QBPropertyTable<T> table;
            T::describeProperties(table);
            this->addProperties(std::move(table.properties));
        }
    }
    std::shared_ptr<QBModel> create() const override { return T::create(); }
};

// A class name written out as a template argument.
template <size_t N> struct QBClassName {
    constexpr QBClassName(const char (&text)[N]) { std::copy_n(text, N, value); }
    constexpr std::string_view view() const { return {value, N - 1}; }
    char value[N];
};

// Base of every model class below QBModel; see the top of this file.
template <class T, class Base, QBClassName Name> class QBModelOf : public Base {
public:
    static const QBModelClass& modelClass() {
        static const QBModelClassOf<T, typename T::MetaHooks> meta(std::string(Name.view()), &Base::modelClass());
        return meta;
    }
    const QBModelClass& objectClass() const override { return T::modelClass(); }

    static std::shared_ptr<T> create() {
        auto model = std::make_shared<T>();
        model->init();
        return model;
    }
    static std::shared_ptr<T> modelFromDisk() { return cast(T::modelClass().modelFromDisk()); }
    static std::shared_ptr<T> modelFromDiskWithPath(const std::optional<std::filesystem::path>& path) {
        return cast(T::modelClass().modelFromDiskWithPath(path));
    }
    static std::shared_ptr<T> modelFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
        return cast(T::modelClass().modelFromPropertyJSONDictionary(dictionary));
    }
    static std::vector<std::shared_ptr<T>> modelsFromPropertyJSONArray(const nlohmann::json& array) {
        return castAll(T::modelClass().modelsFromPropertyJSONArray(array));
    }
    static std::shared_ptr<T> modelFromResponseJSONDictionary(const nlohmann::json& dictionary) {
        return cast(T::modelClass().modelFromResponseJSONDictionary(dictionary));
    }
    static std::optional<std::vector<std::shared_ptr<T>>> modelsFromResponseJSONArray(const nlohmann::json& array) {
        auto models = T::modelClass().modelsFromResponseJSONArray(array);
        if (!models)
            return std::nullopt;
        return castAll(std::move(*models));
    }

private:
    // Every model a class object makes is of that class or one of its subclasses.
    static std::shared_ptr<T> cast(std::shared_ptr<QBModel> model) { return std::static_pointer_cast<T>(model); }
    static std::vector<std::shared_ptr<T>> castAll(std::vector<std::shared_ptr<QBModel>> models) {
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(models.size());
        for (auto& model : models)
            typed.push_back(cast(std::move(model)));
        return typed;
    }
};
