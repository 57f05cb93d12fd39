#pragma once

// The model base: two JSON forms for every model and JSON-file persistence for the persisted ones.
//
// A model declares each field once, in its property table; that entry drives the server form (mapping and
// merge), the defaults, the stored (property) form and its restore, equality, hash and copy:
//
//   class Teacher : public QBModelOf<Teacher, QBModel, "Teacher"> {
//   public:
//       int64_t uid = 0;
//       std::optional<std::string> name;
//       int64_t gender = 1;
//       std::shared_ptr<MVImageModel> avatar;
//       std::vector<std::string> tags;
//       static void describeProperties(QBPropertyTable<Teacher>& table) {
//           table.property("uid", &Teacher::uid, {.server = {"mid"}})
//               .property("name", &Teacher::name, {.server = {"profile.name"}, .stored = "nickName"})
//               .property("gender", &Teacher::gender, {.server = {"gender"}, .defaultValue = 1})
//               .property("avatar", &Teacher::avatar, {.server = {"avatar"}})
//               .property("tags", &Teacher::tags, {.transient = true});
//       }
//   };
//
// An entry (QBPropertyOptions; the designators must keep this order):
// - .server: server key paths; a dot steps into a nested dictionary; several paths hand the property, or its
//   transformer, an object keyed by path. None: not in the server form.
// - .stored: the key in the stored form; nothing: the property's name.
// - .defaultValue: what setDefaultValues() gives the field; nothing: the type's empty value.
// - .transformer: turns a server value into the field and back (QBValueTransformer).
// - .storedForm: a stored form of the model's own for this field (QBStoredForm), for the rare file value that
//   the plain rules below do not read or write.
// - .transient: kept in memory and in the server form only, never stored.
//
// Field types: bool, integers, floating point, std::string, nlohmann::json, std::optional of these (nothing
// leaves the key out), nested models (std::shared_ptr<M>), std::vector and std::map<std::string, ...> of these.
// Stored values are read as the typed getters read them (QBDictionaryAdditions.h): a missing key, null or a value
// of another kind keeps the field; a JSON field takes only a value of its default's kind (any when the default is
// null); unsigned fields take whole numbers that are not negative.
//
// - QBModelOf<T, Base, "Name"> gives T its class object (a QBModelClass), typed class operations
//   (T::create(), T::modelFromDisk(), T::modelFromResponseJSONDictionary(...), ...) and objectClass().
//   The name is written out, never taken from typeid, because it names files on disk.
// - A subclass's table adds to its superclass's; an entry of the same name replaces the inherited one.
// - setDefaultValues(), propertyJSONDictionary() and mergeValuesFromPropertyJSONDictionary() come from the table;
//   a class overrides them only for what is not a table field (calling the superclass's first).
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

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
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

// The stored text being written: the part not yet handed on, and where it goes. A save hands a long text on in
// pieces, so the whole of a large form is never held at once. Positions count from the start of the whole text,
// so a mark taken before a piece was handed on keeps its meaning.
class QBStoredText {
public:
    // Text is handed on once this much has gathered at a settled point.
    static constexpr size_t kPieceSize = size_t{64} << 10;

    // Without a sink the whole text stays in text().
    explicit QBStoredText(std::function<bool(std::string_view)> sink = {});

    std::string& text() { return text_; }
    // Set when text that was not UTF-8 has been written mended.
    bool mended = false;
    // A write of the sink failed, or a take-back reached into text already handed on: the text is not whole.
    bool failed() const { return failed_; }

    size_t position() const { return handedOn_ + text_.size(); }
    // Drops what was written after the position.
    void takeBack(size_t position);
    // Nothing written so far will be taken back: a long enough text goes on to the sink.
    void settle() {
        if (sink_ && text_.size() >= kPieceSize)
            handOn();
    }
    // Hands on the rest; false when the text is not whole.
    bool finish();

private:
    void handOn();

    std::function<bool(std::string_view)> sink_;
    std::string text_;
    size_t handedOn_ = 0;
    bool failed_ = false;
};

// A stored value held as its compact text, bad UTF-8 already mended: a save writes the text as it stands, with no
// JSON value built or walked. For a large map of stored forms written far more often than read (a value costs one
// allocation instead of one per key and text). Empty text is no value, and its key is left out.
struct QBJsonText {
    std::string text;

    // The text of a value, as a save would write it; bad UTF-8 is mended and noted in `mended`.
    static QBJsonText of(const nlohmann::json& value, bool& mended);
    // The value; nothing for empty text or text that is not JSON.
    std::optional<nlohmann::json> value() const;
    bool operator==(const QBJsonText&) const = default;
};

// One property of a model class, type-erased: its table entry made into operations.
struct QBModelProperty {
    std::string name;
    // Server key paths; empty when the property is not in the server form.
    std::vector<std::string> keyPaths;
    // The key in the stored form; nothing when the property is not stored.
    std::optional<std::string> storedKey;
    // The mapping of a new model from the server form (lenient; see the server value rules below).
    std::function<QBMapResult(QBModel&, const nlohmann::json&)> setFromResponse;
    // The merge of a server value into a model, read as the typed getters read it; other values keep the field.
    std::function<void(QBModel&, const nlohmann::json&)> mergeFromResponse;
    // The server value for the reverse mapping; nothing leaves the key out.
    std::function<std::optional<nlohmann::json>(const QBModel&)> toResponse;
    // The stored value; nothing leaves the key out.
    std::function<std::optional<nlohmann::json>(const QBModel&)> toStored;
    // The stored value's compact text appended straight from the field (what toStored's value would write), bad
    // UTF-8 mended and noted; false, with nothing appended, leaves the key out. Empty for a class's own stored
    // form: its text is written from toStored's value.
    std::function<bool(const QBModel&, QBStoredText& out)> appendStored;
    // Merges a stored value (never null); a value the field cannot take keeps the field.
    std::function<void(QBModel&, const nlohmann::json&)> mergeStored;
    std::function<void(QBModel&)> setDefault;
    std::function<bool(const QBModel&, const QBModel&)> equals;
    std::function<size_t(const QBModel&)> hash;
    std::function<void(QBModel& to, const QBModel& from)> copy;
    // Gives the field a made-up value unlike its default, for checks that walk every table. The seed varies the
    // value; depth counts the nested models above, which stop being filled in after a few levels.
    std::function<void(QBModel&, int seed, int depth)> setSample;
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
    // The indices into properties() of the stored ones, by stored key (table order among equal keys): the order
    // of the keys in the property form's text.
    const std::vector<size_t>& storedPropertyOrder() const { return storedOrder_; }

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
    void orderStoredProperties();

    std::string name_;
    const QBModelClass* superclass_;
    std::vector<QBModelProperty> properties_;
    std::vector<size_t> storedOrder_;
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
    // The base gives every table field its default. Overrides call the superclass's first, then set what is not
    // in the table.
    virtual void setDefaultValues();
    // The property form: the stored fields of the table under their stored keys; nothing when the class stores
    // none. Overrides start from the superclass's dictionary (or an empty object) and add their keys.
    virtual std::optional<nlohmann::json> propertyJSONDictionary() const;
    // The base merges every stored field of the table; a missing key keeps the field. Overrides call the
    // superclass's first, then read their keys with the typed getters.
    virtual void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary);

    // Compact bytes of the property form; nothing when there is none.
    std::optional<std::string> propertyJSONData() const;
    // What a save writes: the property form with any text that is not UTF-8 mended (U+FFFD for the bad bytes,
    // logged once per object), so one bad text never costs the whole file; empty when there is no property form.
    std::string propertyJSONDataForSaving() const;
    // The property form's compact text as a save writes it, appended to `out`, with the key `leftOut` left out as
    // if its field had no value; bad UTF-8 is mended and noted in `mended` (not logged). False, with nothing
    // appended, when there is no property form. Written straight from the fields unless a class in the line adds
    // keys of its own.
    bool appendPropertyJSONText(std::string& out, bool& mended, std::string_view leftOut = {}) const;
    // The server form through the reverse mapping.
    std::optional<nlohmann::json> responseJSONDictionary() const;
    // Merges a server dictionary into this model: each field whose key path holds a value it can take, read as
    // the typed getters read it (or through its transformer); anything else, a broken path included, keeps the
    // field. Unlike the mapping of a new model, nothing fails and no text is read as a number.
    void mergeValuesFromResponseJSONDictionary(const nlohmann::json& dictionary);

    // Merges the file at the class's save path, if any, without resetting first.
    void mergeValuesFromDisk();
    // Debounced: written once, 1.0 s after the last request for the same object and path.
    void saveToDisk();
    void saveToDiskWithPath(const std::optional<std::filesystem::path>& path);
    // Written at once; the new text replaces the old file in one rename, so the file is never missing or cut.
    void saveToDiskImmediately();
    void saveToDiskImmediatelyWithPath(const std::optional<std::filesystem::path>& path);
    // The save's own step: the property form written to the path as saveToDiskImmediately writes it; false (with a
    // log line) when the file could not be written, and the old one stays.
    bool savePropertyFormToPath(const std::filesystem::path& path) const;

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
    // True when the property form is the table's alone (no class in the line adds keys in propertyJSONDictionary):
    // a save then writes the text straight from the fields, the same bytes, without first copying every field
    // into one JSON value. For classes that hold a large table field; a subclass that adds keys answers false.
    virtual bool savesPropertyFormFromTable() const { return false; }
    // False when some class in the line overrides propertyJSONDictionary; QBModelOf answers it from the class.
    virtual bool propertyFormIsTheTables() const { return true; }
    // Logs, once per object, that a save wrote text that was not UTF-8 mended.
    void noteMendedText(bool mended) const;

private:
    // The table's property form as text, keys in order, `leftOut` left out; false when the class stores no field.
    bool appendTablePropertyForm(QBStoredText& out, std::string_view leftOut = {}) const;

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
// Mapping a new model (modelFromResponseJSONDictionary): null, or a value of another kind, keeps the property's
// default; numeric properties also take a decimal text and text properties a number, written in decimal.
// Merging into a model (mergeValuesFromResponseJSONDictionary) and reading the stored form: the typed getters'
// rules (see the top of this file).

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
template <class T> struct IsStringMap : std::false_type {};
template <class E> struct IsStringMap<std::map<std::string, E>> : std::true_type {};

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
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        bool mended = false;
        out = QBJsonText::of(value, mended);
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
    } else if constexpr (IsStringMap<V>::value) {
        if (!value.is_object())
            return QBMapResult::Keep;
        V items;
        bool keep = false;
        for (auto it = value.begin(); it != value.end(); ++it) {
            typename V::mapped_type item{};
            auto result = readValue(it.value(), item);
            if (result == QBMapResult::Fail)
                return QBMapResult::Fail;
            if (result == QBMapResult::Keep)
                keep = true;
            items.emplace(it.key(), std::move(item));
        }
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
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        return value.value();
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
    } else if constexpr (IsStringMap<V>::value) {
        auto object = nlohmann::json::object();
        for (const auto& [key, element] : value)
            if (auto written = writeValue(element))
                object[key] = std::move(*written);
        return object;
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
    } else if constexpr (IsStringMap<V>::value) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.first == y.first && valueEquals(x.second, y.second);
        });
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
    } else if constexpr (IsStringMap<V>::value) {
        size_t h = value.size();
        for (const auto& [key, element] : value)
            h = (h * 31 + std::hash<std::string>{}(key)) * 31 + valueHash(element);
        return h;
    } else if constexpr (IsOptional<V>::value) {
        return value ? valueHash(*value) : 0;
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        return std::hash<std::string>{}(value.text);
    } else {
        return std::hash<V>{}(value);
    }
}

// Which form a nested model is read from.
enum class QBForm { Server, Stored };

// Reads a value as the typed getters read it; false, and the field unchanged, when the field cannot take it.
template <class V> bool takeValue(const nlohmann::json& value, V& field, const V& defaultValue, QBForm form) {
    if (value.is_null())
        return false;
    if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int32_t> || std::is_same_v<V, int64_t> ||
                  std::is_same_v<V, float> || std::is_same_v<V, double>) {
        std::optional<V> number;
        if constexpr (std::is_same_v<V, bool>)
            number = boolValue(value);
        else if constexpr (std::is_same_v<V, int32_t>)
            number = intValue(value);
        else if constexpr (std::is_same_v<V, int64_t>)
            number = int64Value(value);
        else if constexpr (std::is_same_v<V, float>)
            number = floatValue(value);
        else
            number = doubleValue(value);
        if (!number)
            return false;
        field = *number;
        return true;
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        auto number = int64Value(value);
        if (!number)
            return false;
        field = static_cast<V>(*number);
        return true;
    } else if constexpr (std::is_integral_v<V>) {
        // No getter reads unsigned numbers: whole numbers in range only.
        if (value.is_number_unsigned() && std::in_range<V>(value.get<uint64_t>())) {
            field = static_cast<V>(value.get<uint64_t>());
            return true;
        }
        if (value.is_number_integer() && std::in_range<V>(value.get<int64_t>())) {
            field = static_cast<V>(value.get<int64_t>());
            return true;
        }
        return false;
    } else if constexpr (std::is_same_v<V, std::string>) {
        if (!value.is_string())
            return false;
        field = value.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        if ((defaultValue.is_object() && !value.is_object()) || (defaultValue.is_array() && !value.is_array()))
            return false;
        field = value;
        return true;
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        bool mended = false;
        field = QBJsonText::of(value, mended);
        return true;
    } else if constexpr (IsOptional<V>::value) {
        using E = typename V::value_type;
        E inner{};
        if (!takeValue(value, inner, defaultValue ? *defaultValue : E{}, form))
            return false;
        field = std::move(inner);
        return true;
    } else if constexpr (IsSharedModel<V>::value) {
        using U = typename V::element_type;
        if (!value.is_object())
            return false;
        auto model = form == QBForm::Server ? U::modelClass().modelFromResponseJSONDictionary(value)
                                            : U::modelClass().modelFromPropertyJSONDictionary(value);
        if (!model)
            return false;
        field = std::static_pointer_cast<U>(std::move(model));
        return true;
    } else if constexpr (IsVector<V>::value) {
        using E = typename V::value_type;
        if (!value.is_array())
            return false;
        V items;
        items.reserve(value.size());
        if constexpr (IsSharedModel<E>::value) {
            using U = typename E::element_type;
            if (form == QBForm::Server) {
                auto models = U::modelClass().modelsFromResponseJSONArray(value);
                if (!models)
                    return false;
                for (auto& model : *models)
                    items.push_back(std::static_pointer_cast<U>(std::move(model)));
            } else {
                for (auto& model : U::modelClass().modelsFromPropertyJSONArray(value))
                    items.push_back(std::static_pointer_cast<U>(std::move(model)));
            }
        } else {
            // Elements of another kind are left out, as lists of models leave out what is not a dictionary.
            for (const auto& element : value) {
                E item{};
                if (takeValue(element, item, E{}, form))
                    items.push_back(std::move(item));
            }
        }
        field = std::move(items);
        return true;
    } else if constexpr (IsStringMap<V>::value) {
        using E = typename V::mapped_type;
        if (!value.is_object())
            return false;
        V items;
        for (auto it = value.begin(); it != value.end(); ++it) {
            E item{};
            if (takeValue(it.value(), item, E{}, form))
                items.emplace(it.key(), std::move(item));
        }
        field = std::move(items);
        return true;
    } else {
        static_assert(sizeof(V) == 0, "no typed reading for this property type");
    }
}

// The stored form of a value; nothing leaves the key out.
template <class V> std::optional<nlohmann::json> storedValue(const V& value) {
    if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, std::string>) {
        return nlohmann::json(value);
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        if (value.is_null())
            return std::nullopt;
        return value;
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        return value.value();
    } else if constexpr (IsOptional<V>::value) {
        if (!value)
            return std::nullopt;
        return storedValue(*value);
    } else if constexpr (IsSharedModel<V>::value) {
        if (!value)
            return std::nullopt;
        return value->propertyJSONDictionary().value_or(nlohmann::json::object());
    } else if constexpr (IsVector<V>::value) {
        if constexpr (IsSharedModel<typename V::value_type>::value) {
            return QBModel::propertyJSONDictionaryArrayWithModels(value);
        } else {
            auto array = nlohmann::json::array();
            for (const auto& element : value)
                if (auto stored = storedValue(element))
                    array.push_back(std::move(*stored));
            return array;
        }
    } else if constexpr (IsStringMap<V>::value) {
        auto object = nlohmann::json::object();
        for (const auto& [key, element] : value)
            if (auto stored = storedValue(element))
                object[key] = std::move(*stored);
        return object;
    } else {
        static_assert(sizeof(V) == 0, "no stored form for this property type");
    }
}

// Append a value's compact text, bad UTF-8 mended (U+FFFD) and noted in `mended`; the bytes are those of the
// value's dump with replacement.
void appendStoredJson(std::string& out, const nlohmann::json& value, bool& mended);
void appendStoredString(std::string& out, const std::string& text, bool& mended);

// The text of storedValue(value), written without building that value where the field allows; false, with
// nothing appended, where storedValue answers nothing.
// A map's text is handed on between its entries; every other value is written whole.
template <class V> bool appendStoredText(QBStoredText& out, const V& value) {
    if constexpr (std::is_same_v<V, std::string>) {
        appendStoredString(out.text(), value, out.mended);
        return true;
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        if (value.is_null())
            return false;
        appendStoredJson(out.text(), value, out.mended);
        return true;
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        // Mended when it was made.
        if (value.text.empty())
            return false;
        out.text().append(value.text);
        return true;
    } else if constexpr (IsOptional<V>::value) {
        if (!value)
            return false;
        return appendStoredText(out, *value);
    } else if constexpr (IsSharedModel<V>::value) {
        if (!value)
            return false;
        // Written straight from its fields as its own save writes them (a message stores its person with every
        // row); a model without a property form is an empty object, as in storedValue.
        if (!value->appendPropertyJSONText(out.text(), out.mended))
            out.text().append("{}");
        return true;
    } else if constexpr (IsStringMap<V>::value) {
        out.text().push_back('{');
        bool first = true;
        for (const auto& [key, element] : value) {
            const size_t mark = out.position();
            if (!first)
                out.text().push_back(',');
            appendStoredString(out.text(), key, out.mended);
            out.text().push_back(':');
            if (appendStoredText(out, element))
                first = false;
            else
                out.takeBack(mark);
            out.settle();
        }
        out.text().push_back('}');
        return true;
    } else {
        auto stored = storedValue(value);
        if (!stored)
            return false;
        appendStoredJson(out.text(), *stored, out.mended);
        return true;
    }
}

// Nested models of made-up values are filled in this many levels deep; deeper ones keep their defaults, so a
// model that holds one of its own kind still ends.
inline constexpr int kSampleDepth = 3;

// Gives every property of the model a made-up value unlike its default.
void fillSample(QBModel& model, int seed, int depth);

template <class V> V sampleValue(const V& defaultValue, int seed, int depth) {
    if constexpr (std::is_same_v<V, bool>) {
        return !defaultValue;
    } else if constexpr (std::is_integral_v<V>) {
        const auto step = static_cast<V>(seed);
        return static_cast<V>(defaultValue <= std::numeric_limits<V>::max() - step ? defaultValue + step
                                                                                   : defaultValue - step);
    } else if constexpr (std::is_floating_point_v<V>) {
        return defaultValue + static_cast<V>(seed) + static_cast<V>(0.25);
    } else if constexpr (std::is_same_v<V, std::string>) {
        return defaultValue + "sample " + std::to_string(seed) + " \u00e9\u6587";
    } else if constexpr (std::is_same_v<V, nlohmann::json>) {
        if (defaultValue.is_array())
            return nlohmann::json::array({seed, "\u00e9\u6587"});
        return nlohmann::json{{"sample", seed}, {"text", "\u00e9\u6587"}};
    } else if constexpr (std::is_same_v<V, QBJsonText>) {
        return QBJsonText{nlohmann::json{{"sample", seed}, {"text", "\u00e9\u6587"}}.dump()};
    } else if constexpr (IsOptional<V>::value) {
        using E = typename V::value_type;
        return sampleValue(defaultValue ? *defaultValue : E{}, seed, depth);
    } else if constexpr (IsSharedModel<V>::value) {
        auto model = V::element_type::create();
        if (depth < kSampleDepth)
            fillSample(*model, seed, depth + 1);
        return model;
    } else if constexpr (IsVector<V>::value) {
        using E = typename V::value_type;
        return V{sampleValue(E{}, seed, depth), sampleValue(E{}, seed + 1, depth)};
    } else if constexpr (IsStringMap<V>::value) {
        using E = typename V::mapped_type;
        return V{{"key " + std::to_string(seed), sampleValue(E{}, seed, depth)}};
    } else {
        static_assert(sizeof(V) == 0, "no made-up value for this property type");
    }
}

} // namespace qb_detail

// Turns a server value into a property value; nothing refuses the value, and the model then fails. The reverse,
// when given, writes the server form back.
template <class V> struct QBValueTransformer {
    std::function<std::optional<V>(const nlohmann::json&)> forward;
    std::function<std::optional<nlohmann::json>(const V&)> reverse;
};

// A property's stored form written by its class, for a file value the plain rules do not cover (a merge into
// the field, an item class the instance chooses). Give both or neither.
template <class T> struct QBStoredForm {
    // Nothing leaves the key out.
    std::function<std::optional<nlohmann::json>(const T& model)> write;
    // Called with the stored value, never null.
    std::function<void(T& model, const nlohmann::json& value)> read;
};

// One entry of a property table; see the top of this file. The designators go in this order.
template <class T, class V> struct QBPropertyOptions {
    std::vector<std::string> server;
    std::optional<std::string> stored;
    V defaultValue{};
    QBValueTransformer<V> transformer;
    QBStoredForm<T> storedForm;
    bool transient = false;
};

// The table a class fills in its describeProperties: one entry per field.
template <class T> class QBPropertyTable {
public:
    template <class V> QBPropertyTable& property(std::string name, V T::*member, QBPropertyOptions<T, V> options = {}) {
        QBModelProperty p;
        p.keyPaths = std::move(options.server);
        if (!options.transient)
            p.storedKey = options.stored ? std::move(*options.stored) : name;
        p.name = std::move(name);
        const V defaultValue = std::move(options.defaultValue);
        auto& transformer = options.transformer;

        p.setFromResponse = [member, forward = transformer.forward](QBModel& model, const nlohmann::json& value) {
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
        p.mergeFromResponse = [member, forward = transformer.forward, defaultValue](QBModel& model,
                                                                                    const nlohmann::json& value) {
            auto& field = static_cast<T&>(model).*member;
            if (value.is_null())
                return;
            if (forward) {
                if (auto transformed = forward(value))
                    field = std::move(*transformed);
                return;
            }
            qb_detail::takeValue(value, field, defaultValue, qb_detail::QBForm::Server);
        };
        p.toResponse = [member, reverse = std::move(transformer.reverse)](const QBModel& model) {
            const auto& field = static_cast<const T&>(model).*member;
            if (reverse)
                return reverse(field);
            return qb_detail::writeValue(field);
        };

        if (auto write = std::move(options.storedForm.write))
            p.toStored = [write = std::move(write)](const QBModel& model) {
                return write(static_cast<const T&>(model));
            };
        else {
            p.toStored = [member](const QBModel& model) {
                return qb_detail::storedValue(static_cast<const T&>(model).*member);
            };
            p.appendStored = [member](const QBModel& model, QBStoredText& out) {
                return qb_detail::appendStoredText(out, static_cast<const T&>(model).*member);
            };
        }
        if (auto read = std::move(options.storedForm.read))
            p.mergeStored = [read = std::move(read)](QBModel& model, const nlohmann::json& value) {
                read(static_cast<T&>(model), value);
            };
        else
            p.mergeStored = [member, defaultValue](QBModel& model, const nlohmann::json& value) {
                qb_detail::takeValue(value, static_cast<T&>(model).*member, defaultValue, qb_detail::QBForm::Stored);
            };

        p.setDefault = [member, defaultValue](QBModel& model) { static_cast<T&>(model).*member = defaultValue; };
        p.equals = [member](const QBModel& a, const QBModel& b) {
            return qb_detail::valueEquals(static_cast<const T&>(a).*member, static_cast<const T&>(b).*member);
        };
        p.hash = [member](const QBModel& model) { return qb_detail::valueHash(static_cast<const T&>(model).*member); };
        p.copy = [member](QBModel& to, const QBModel& from) {
            static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
        };
        p.setSample = [member, defaultValue](QBModel& model, int seed, int depth) {
            static_cast<T&>(model).*member = qb_detail::sampleValue(defaultValue, seed, depth);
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

// Every model class of the program, for the checks that walk them all. A class joins as the library that holds
// it loads (QBModelOf registers it); its class object is made on first asking, as always.
class QBModelRegistry {
public:
    using ClassGetter = const QBModelClass& (*)();
    // Static initialisation: answers true, for the flag it initialises.
    static bool add(ClassGetter getter);
    // The class objects, each once, by name.
    static std::vector<const QBModelClass*> allClasses();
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
    const QBModelClass& objectClass() const override {
        // Naming the flag here makes every model class that is compiled register itself.
        (void)registered_;
        return T::modelClass();
    }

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

protected:
    bool propertyFormIsTheTables() const override {
        // &T::propertyJSONDictionary names QBModel's own member unless a class in the line declares one; one the
        // base cannot see counts as declared.
        if constexpr (requires { &T::propertyJSONDictionary; })
            return std::is_same_v<decltype(&T::propertyJSONDictionary),
                                  std::optional<nlohmann::json> (QBModel::*)() const>;
        else
            return false;
    }

private:
    static inline const bool registered_ = QBModelRegistry::add(&T::modelClass);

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
