/*
 * Turns model objects into JSON and back by walking a per-class table of type-erased property
 * operations, and keeps the stored form in files. A class object copies its superclass's table,
 * merges its own entries and keeps an index sorted by stored key, which both the JSON dictionary
 * and the direct text writer follow. Loading creates a model with defaults and then merges what
 * the file holds, so absent keys leave defaults standing. Delayed saves go through the main run
 * loop and are also noted in QBPendingSaves; whichever fires first disarms the other. Text is
 * gathered in a buffer that can pass finished pieces to a file sink.
 */
#include "Base/QBModel.h"

#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Utf8.h"

#include <spdlog/spdlog.h>

#include <array>
#include <charconv>

namespace {

constexpr double kSaveDelay = 1.0;
// Together with the object and the path this names a delayed request on the run loop, so
// scheduling and cancelling must pass the same three values.
constexpr std::string_view kSaveOperation = "saveToDisk:";

// The "path " prefix keeps an explicit path from colliding with the key of the class's own file: a
// path spelled "default" gives "path default", not "default".
std::string defaultSaveKey(const std::optional<std::filesystem::path>& path) {
    return path ? "path " + path->string() : std::string("default");
}

// Missing and Broken are kept apart because mapping a new model fails on Broken but lets a Missing
// value leave the default. Merging into an existing model treats both as nothing to do.
enum class Lookup { Found, Missing, Broken };

// A dotted key path. A null on the way counts as missing; any other value that is not a dictionary breaks
// the path.
Lookup valueAtKeyPath(const nlohmann::json& dictionary, std::string_view path, const nlohmann::json*& out) {
    // Walking "profile.name" through {"profile": {"name": "A"}} steps into profile and finds "A".
    // With {"profile": null} the answer is Missing, with {"profile": 5} it is Broken. A null under
    // the last key still counts as Found, so callers must cope with null, and `out` is set only on
    // Found.
    const nlohmann::json* current = &dictionary;
    size_t start = 0;
    while (true) {
        if (!current->is_object())
            return current->is_null() ? Lookup::Missing : Lookup::Broken;
        size_t dot = path.find('.', start);
        // Looked up as a view: no key text is built per lookup.
        auto key = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto it = current->find(key);
        // An absent key ends the walk as Missing at whatever depth it occurs, even when more of
        // the path remains.
        if (it == current->end())
            return Lookup::Missing;
        current = &*it;
        if (dot == std::string_view::npos) {
            out = current;
            return Lookup::Found;
        }
        start = dot + 1;
    }
}

// Writes a value at a dotted key path, making the dictionaries on the way; a value in the way is left alone.
void setValueAtKeyPath(nlohmann::json& dictionary, std::string_view path, nlohmann::json value) {
    // The reverse of valueAtKeyPath: writing 7 at "a.b" into an empty object gives {"a": {"b":
    // 7}}, and a later "a.c" joins the same inner dictionary.
    nlohmann::json* current = &dictionary;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        auto key =
            std::string(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // The last segment overwrites whatever is there, so of two properties mapped to one path
        // the later in the table wins. Only values met earlier on the way are protected.
        if (dot == std::string_view::npos) {
            (*current)[key] = std::move(value);
            return;
        }
        // Indexing inserts a null for an absent key, so absent and null intermediate values both
        // become a new dictionary just below.
        auto& next = (*current)[key];
        if (next.is_null())
            next = nlohmann::json::object();
        if (!next.is_object())
            return;
        current = &next;
        start = dot + 1;
    }
}

} // namespace

// ---- QBModelClass ----

namespace {

std::vector<QBModelRegistry::ClassGetter>& registeredGetters() {
    // A function-local static exists from its first use on, so classes in other translation units
    // can register during static initialisation whatever order those units run in.
    static std::vector<QBModelRegistry::ClassGetter> getters;
    return getters;
}

} // namespace

// Only the getter is stored here. The class object is built later, when something asks for it, and
// so does not depend on statics that may not be initialised yet.
bool QBModelRegistry::add(ClassGetter getter) {
    registeredGetters().push_back(getter);
    return true;
}

std::vector<const QBModelClass*> QBModelRegistry::allClasses() {
    // A class compiled into two libraries registers twice.
    std::map<std::string, const QBModelClass*> byName;
    // emplace keeps the first class object seen under a name and ignores later ones; the map also
    // gives the result its order by name.
    for (auto getter : registeredGetters()) {
        const QBModelClass& modelClass = getter();
        byName.emplace(modelClass.name(), &modelClass);
    }
    std::vector<const QBModelClass*> classes;
    classes.reserve(byName.size());
    for (const auto& [name, modelClass] : byName)
        classes.push_back(modelClass);
    return classes;
}

// The inherited table is copied, not referenced, so the superclass's class object must already
// hold its full table here. Properties added to it afterwards would not reach this class.
QBModelClass::QBModelClass(std::string name, const QBModelClass* superclass)
    : name_(std::move(name)), superclass_(superclass) {
    if (superclass_)
        properties_ = superclass_->properties();
    orderStoredProperties();
}

bool QBModelClass::isSubclassOfClass(const QBModelClass& other) const {
    // Classes are compared by the address of their class objects, walking up to the root, whose
    // superclass is null.
    for (const QBModelClass* cls = this; cls; cls = cls->superclass())
        if (cls == &other)
            return true;
    return false;
}

void QBModelClass::addProperties(std::vector<QBModelProperty> own) {
    for (auto& property : own) {
        // Replacing in place keeps the inherited position, which matters because table order
        // decides which of several fields sharing a stored key wins. A name repeated within `own`
        // replaces its earlier entry in the same way.
        auto it = std::find_if(properties_.begin(), properties_.end(),
                               [&](const QBModelProperty& p) { return p.name == property.name; });
        if (it != properties_.end())
            *it = std::move(property);
        else
            properties_.push_back(std::move(property));
    }
    // A replaced entry may have a different stored key or none, and new entries have no index yet,
    // so the order built by the constructor is stale by now.
    orderStoredProperties();
}

// Holds indices rather than pointers, so it survives reallocation of properties_, but it must be
// rebuilt after any change to that vector.
void QBModelClass::orderStoredProperties() {
    storedOrder_.clear();
    for (size_t i = 0; i < properties_.size(); ++i)
        if (properties_[i].storedKey)
            storedOrder_.push_back(i);
    // Stability keeps fields with equal keys in table order, which the writers rely on to let the
    // last one win. The comparison is the plain string order the JSON object also uses, so sorted
    // keys can be appended at its end.
    std::stable_sort(storedOrder_.begin(), storedOrder_.end(),
                     [&](size_t a, size_t b) { return *properties_[a].storedKey < *properties_[b].storedKey; });
}

std::optional<std::string> QBModelClass::saveKey() const {
    return name();
}

std::optional<std::filesystem::path> QBModelClass::savePath() const {
    auto key = saveKey();
    if (!key)
        return std::nullopt;
    return platform::Sandbox::documents() / *key;
}

const QBModelClass& QBModelClass::classForParsingPropertyJSONDictionary(const nlohmann::json* /*dictionary*/) const {
    return *this;
}

std::optional<nlohmann::json>
QBModelClass::propertyJSONDictionaryFromDiskWithPath(const std::optional<std::filesystem::path>& path) const {
    // An explicit path bypasses savePath(). No path to use and an unreadable file both come back
    // as nothing, so callers cannot tell them apart.
    auto target = path ? path : savePath();
    if (!target)
        return std::nullopt;
    auto bytes = platform::readFile(*target);
    if (!bytes)
        return std::nullopt;
    return dictionaryWithJsonData(*bytes);
}

std::shared_ptr<QBModel> QBModelClass::modelFromDisk() const {
    return modelFromDiskWithPath(std::nullopt);
}

std::shared_ptr<QBModel> QBModelClass::modelFromDiskWithPath(const std::optional<std::filesystem::path>& path) const {
    auto dictionary = propertyJSONDictionaryFromDiskWithPath(path);
    // The hook is asked even when nothing was loaded, and then receives a null pointer, so an
    // override has to handle that.
    const QBModelClass* cls = &classForParsingPropertyJSONDictionary(dictionary ? &*dictionary : nullptr);
    // The typed wrappers in QBModelOf downcast the result with static_pointer_cast. A class
    // outside this one's line would make that cast undefined, so such an answer falls back to this
    // class.
    if (!cls->isSubclassOfClass(*this))
        cls = this;
    // create() has already set the defaults, so the merge only has to overlay the keys the file
    // holds, and a file from a class with fewer fields still loads.
    auto model = cls->create();
    if (dictionary)
        model->mergeValuesFromPropertyJSONDictionary(*dictionary);
    return model;
}

std::shared_ptr<QBModel> QBModelClass::modelFromPropertyJSONDictionary(const nlohmann::json& dictionary) const {
    // Same choice of class as when loading from disk, but the hook gets a real pointer here. A
    // value that is not a dictionary yields a model with defaults, since the merge then does
    // nothing.
    const QBModelClass* cls = &classForParsingPropertyJSONDictionary(&dictionary);
    if (!cls->isSubclassOfClass(*this))
        cls = this;
    auto model = cls->create();
    model->mergeValuesFromPropertyJSONDictionary(dictionary);
    return model;
}

std::vector<std::shared_ptr<QBModel>> QBModelClass::modelsFromPropertyJSONArray(const nlohmann::json& array) const {
    std::vector<std::shared_ptr<QBModel>> models;
    if (!array.is_array())
        return models;
    models.reserve(array.size());
    for (const auto& element : array)
        if (element.is_object())
            models.push_back(modelFromPropertyJSONDictionary(element));
    return models;
}

std::shared_ptr<QBModel> QBModelClass::modelFromResponseJSONDictionary(const nlohmann::json& dictionary) const {
    if (!dictionary.is_object())
        return nullptr;
    // The server form makes this very class; classForParsingPropertyJSONDictionary is consulted
    // only for the stored form.
    auto model = create();
    for (const auto& property : properties_) {
        if (property.keyPaths.empty() || !property.setFromResponse)
            continue;
        if (property.keyPaths.size() == 1) {
            const nlohmann::json* found = nullptr;
            auto lookup = valueAtKeyPath(dictionary, property.keyPaths.front(), found);
            // A property that would have kept its default still fails the whole model if its path
            // runs through, say, a number. A half-filled model is dropped, not returned.
            if (lookup == Lookup::Broken)
                return nullptr;
            if (lookup == Lookup::Found && property.setFromResponse(*model, *found) == QBMapResult::Fail)
                return nullptr;
            continue;
        }
        // Several paths: the property (or its transformer) gets the values found, keyed by path.
        auto value = nlohmann::json::object();
        // For paths "w" and "size.h" found in the dictionary the property receives {"w": 1,
        // "size.h": 2}: the full dotted path is the key, not a nested dictionary.
        for (const auto& path : property.keyPaths) {
            const nlohmann::json* found = nullptr;
            auto lookup = valueAtKeyPath(dictionary, path, found);
            if (lookup == Lookup::Broken)
                return nullptr;
            if (lookup == Lookup::Found)
                value[path] = *found;
        }
        // With none of the paths present there is nothing to map, so a transformer is not called
        // with an empty object and the default stays.
        if (value.empty())
            continue;
        if (property.setFromResponse(*model, value) == QBMapResult::Fail)
            return nullptr;
    }
    return model;
}

std::optional<std::vector<std::shared_ptr<QBModel>>>
QBModelClass::modelsFromResponseJSONArray(const nlohmann::json& array) const {
    if (!array.is_array())
        return std::nullopt;
    std::vector<std::shared_ptr<QBModel>> models;
    models.reserve(array.size());
    for (const auto& element : array) {
        // A null or non-dictionary element also gives no model and so rejects the entire list. An
        // empty array is a success with an empty list.
        auto model = modelFromResponseJSONDictionary(element);
        if (!model)
            return std::nullopt;
        models.push_back(std::move(model));
    }
    return models;
}

// ---- QBModel ----

const QBModelClass& QBModel::modelClass() {
    // The root of the class chain: it has no superclass and declares no table, so its property
    // list is empty and it has no property form.
    static const QBModelClassOf<QBModel, QBModelClass> meta("QBModel", nullptr);
    return meta;
}

std::shared_ptr<QBModel> QBModel::create() {
    auto model = std::make_shared<QBModel>();
    // init() runs after construction because virtual calls made inside a constructor would not
    // reach a subclass's override or its table.
    model->init();
    return model;
}

const QBModelClass& QBModel::objectClass() const {
    return QBModel::modelClass();
}

void QBModel::init() {
    setDefaultValues();
}

void QBModel::setDefaultValues() {
    // objectClass() is virtual, so this loop covers the table of the object's actual class,
    // inherited fields included.
    for (const auto& property : objectClass().properties())
        property.setDefault(*this);
}

std::optional<nlohmann::json> QBModel::propertyJSONDictionary() const {
    const auto& properties = objectClass().properties();
    const auto& order = objectClass().storedPropertyOrder();
    // No stored fields means no property form at all, which differs from the empty object returned
    // when stored fields exist but none has a value.
    if (order.empty())
        return std::nullopt;
    nlohmann::json dictionary = nlohmann::json::object();
    auto& object = dictionary.get_ref<nlohmann::json::object_t&>();
    // Keys come in order, so each goes in at the end without a search.
    for (size_t i = 0; i < order.size();) {
        const auto& key = *properties[order[i]].storedKey;
        size_t end = i + 1;
        while (end < order.size() && *properties[order[end]].storedKey == key)
            ++end;
        // Of several fields under one key the last in the table with a value wins.
        for (size_t k = end; k-- > i;) {
            if (auto value = properties[order[k]].toStored(*this)) {
                object.emplace_hint(object.end(), key, std::move(*value));
                break;
            }
        }
        i = end;
    }
    return dictionary;
}

void QBModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    if (!dictionary.is_object())
        return;
    // Fields that share a stored key are all offered the same value, each taking it only if it
    // can. Null is filtered out here because mergeStored is promised a non-null value.
    for (const auto& property : objectClass().properties()) {
        if (!property.storedKey)
            continue;
        auto it = dictionary.find(*property.storedKey);
        if (it != dictionary.end() && !it->is_null())
            property.mergeStored(*this, *it);
    }
}

std::optional<std::string> QBModel::propertyJSONData() const {
    auto dictionary = propertyJSONDictionary();
    if (!dictionary)
        return std::nullopt;
    return toJsonData(*dictionary);
}

std::string QBModel::propertyJSONDataForSaving() const {
    QBStoredText out;
    // The table route does not call the virtual propertyJSONDictionary(), so a class that answers
    // true while adding keys there would lose them from its file.
    if (savesPropertyFormFromTable()) {
        if (!appendTablePropertyForm(out))
            return {};
    } else {
        auto dictionary = propertyJSONDictionary();
        if (!dictionary)
            return {};
        qb_detail::appendStoredJson(out.text(), *dictionary, out.mended);
    }
    noteMendedText(out.mended);
    return std::move(out.text());
}

bool QBModel::appendPropertyJSONText(std::string& out, bool& mended, std::string_view leftOut) const {
    if (propertyFormIsTheTables()) {
        // Written into the caller's text, which a stored text without a sink holds meanwhile.
        QBStoredText text;
        // Swapping lends the caller's string to the writer without copying. Positions then include
        // the caller's text: with 100 bytes already there, a take-back to 100 removes only what
        // was added here. The second swap must run whether or not anything was written, or the
        // caller would lose its text.
        text.text().swap(out);
        const bool written = appendTablePropertyForm(text, leftOut);
        text.text().swap(out);
        // Accumulates, so a mend noted earlier by the caller is not cleared by a clean model.
        mended = mended || text.mended;
        return written;
    }
    auto dictionary = propertyJSONDictionary();
    if (!dictionary)
        return false;
    // Erasing from the finished dictionary also removes a key that an override of
    // propertyJSONDictionary added.
    if (!leftOut.empty() && dictionary->is_object())
        dictionary->erase(std::string(leftOut));
    qb_detail::appendStoredJson(out, *dictionary, mended);
    return true;
}

void QBModel::noteMendedText(bool mended) const {
    if (mended && !warnedInvalidText_) {
        warnedInvalidText_ = true;
        spdlog::warn("model {}: text that is not UTF-8 saved with replacement characters", objectClass().name());
    }
}

// Mirrors propertyJSONDictionary step by step and must stay in line with it: the same runs of
// equal keys, the same winner and the same order, but as text.
bool QBModel::appendTablePropertyForm(QBStoredText& out, std::string_view leftOut) const {
    const auto& properties = objectClass().properties();
    const auto& order = objectClass().storedPropertyOrder();
    if (order.empty())
        return false;
    out.text().push_back('{');
    bool first = true;
    for (size_t i = 0; i < order.size();) {
        const auto& key = *properties[order[i]].storedKey;
        size_t end = i + 1;
        while (end < order.size() && *properties[order[end]].storedKey == key)
            ++end;
        // The whole run is skipped, so another field sharing the key cannot take its place.
        if (!leftOut.empty() && key == leftOut) {
            i = end;
            continue;
        }
        // Of several fields under one key the last in the table with a value wins, as in the dictionary.
        for (size_t k = end; k-- > i;) {
            const auto& property = properties[order[k]];
            // Marked before the comma, so that taking back a field without a value removes
            // separator, key and colon together and no stray comma remains.
            const size_t mark = out.position();
            if (!first)
                out.text().push_back(',');
            qb_detail::appendStoredString(out.text(), key, out.mended);
            out.text().push_back(':');
            bool written = false;
            // A class's own stored form has no direct writer, so its value is built and then
            // written out.
            if (property.appendStored) {
                written = property.appendStored(*this, out);
            } else if (auto value = property.toStored(*this)) {
                qb_detail::appendStoredJson(out.text(), *value, out.mended);
                written = true;
            }
            if (written) {
                first = false;
                break;
            }
            out.takeBack(mark);
        }
        // Only now is this key decided, so its text may leave the buffer. A map can hand text on
        // earlier, between its own entries, but it then reports a value and the mark above is not
        // used.
        out.settle();
        i = end;
    }
    out.text().push_back('}');
    return true;
}

bool QBModel::savePropertyFormToPath(const std::filesystem::path& path) const {
    // The pieces route writes from the table alone, so other classes are written from one complete
    // string that includes the keys of their overrides.
    if (!savesPropertyFormFromTable())
        return platform::writeFileAtomically(path, propertyJSONDataForSaving());
    // Handed to the file in pieces: a large form is never held whole, nor copied as it grows.
    bool mended = false;
    // The text object lives only inside this callback, so the mended flag is carried out by
    // reference. A failed sink makes finish() answer false, which is passed on to the file writer.
    const bool written = platform::writeFileAtomicallyInPieces(path, [&](const platform::FileWriter& write) {
        QBStoredText out(write);
        // A model without a property form saves an empty file, which loads as defaults.
        appendTablePropertyForm(out);
        mended = out.mended;
        return out.finish();
    });
    noteMendedText(mended);
    return written;
}

// Starts from an empty object and returns it even when no property has a server value, so the
// result here is an object, possibly empty.
std::optional<nlohmann::json> QBModel::responseJSONDictionary() const {
    auto dictionary = nlohmann::json::object();
    for (const auto& property : objectClass().properties()) {
        if (property.keyPaths.empty() || !property.toResponse)
            continue;
        auto value = property.toResponse(*this);
        if (!value)
            continue;
        if (property.keyPaths.size() == 1) {
            setValueAtKeyPath(dictionary, property.keyPaths.front(), std::move(*value));
        } else if (value->is_object()) {
            for (const auto& path : property.keyPaths)
                if (auto it = value->find(path); it != value->end())
                    setValueAtKeyPath(dictionary, path, *it);
        }
    }
    return dictionary;
}

void QBModel::mergeValuesFromResponseJSONDictionary(const nlohmann::json& dictionary) {
    if (!dictionary.is_object())
        return;
    for (const auto& property : objectClass().properties()) {
        if (property.keyPaths.empty())
            continue;
        if (property.keyPaths.size() == 1) {
            const nlohmann::json* found = nullptr;
            // Broken and Missing are skipped alike, so an odd value in one part of the reply does
            // not stop the remaining fields from merging.
            if (valueAtKeyPath(dictionary, property.keyPaths.front(), found) == Lookup::Found)
                property.mergeFromResponse(*this, *found);
            continue;
        }
        auto value = nlohmann::json::object();
        for (const auto& path : property.keyPaths) {
            const nlohmann::json* found = nullptr;
            if (valueAtKeyPath(dictionary, path, found) == Lookup::Found)
                value[path] = *found;
        }
        if (!value.empty())
            property.mergeFromResponse(*this, value);
    }
}

void QBModel::mergeValuesFromDisk() {
    // Without a readable file the fields stay as they are; callers who want defaults in that case
    // have to set them first.
    if (auto dictionary = objectClass().propertyJSONDictionaryFromDiskWithPath(std::nullopt))
        mergeValuesFromPropertyJSONDictionary(*dictionary);
}

void QBModel::saveToDisk() {
    saveToDiskWithPath(std::nullopt);
}

void QBModel::saveToDiskWithPath(const std::optional<std::filesystem::path>& path) {
    auto& loop = platform::RunLoop::main();
    // Dropping the earlier request restarts the wait: requests at 0 s and 0.6 s lead to one write
    // at about 1.6 s. Requests for other paths have their own timers.
    loop.cancelPreviousPerformRequests(this, kSaveOperation, path);
    // The file is the one named now: a per-account store's save key changes with the account.
    auto target = path ? path : objectClass().savePath();
    // The pending save keeps the model alive until it has run.
    auto self = weak_from_this().lock();
    // An object not owned by a shared_ptr cannot be kept alive until the timer fires, so it is
    // written at once.
    if (!self) {
        saveToDiskImmediatelyWithPath(target);
        return;
    }
    // Two layers of optional: the outer one says a save is waiting, the inner one holds its file,
    // or nothing when the class named no save path.
    if (!path)
        pendingDefaultSave_.emplace(target);
    auto write = [self, path, target] {
        // Cleared before writing, so a later account change does not flush a save that has already
        // been made.
        if (!path)
            self->pendingDefaultSave_.reset();
        if (target)
            self->saveToDiskImmediatelyWithPath(target);
    };
    const auto key = defaultSaveKey(path);
    // This route runs when the save is triggered through QBPendingSaves and cancels the timer
    // first, while the timer's route below forgets the note first. Either way the file is written
    // once.
    QBPendingSaves::note(this, key, [self, path, write] {
        platform::RunLoop::main().cancelPreviousPerformRequests(self.get(), kSaveOperation, path);
        write();
    });
    loop.performAfterDelay(this, kSaveOperation, path, kSaveDelay, [self, key, write] {
        QBPendingSaves::forget(self.get(), key);
        write();
    });
}

void QBModel::flushPendingDefaultSave() {
    if (!pendingDefaultSave_)
        return;
    // Taken out and cleared before anything else, then both the note and the timer are dropped, so
    // neither can repeat the write. The recorded file is used because savePath() may already name
    // another account's file.
    auto target = std::move(*pendingDefaultSave_);
    pendingDefaultSave_.reset();
    QBPendingSaves::forget(this, defaultSaveKey(std::nullopt));
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kSaveOperation,
                                                            std::optional<std::filesystem::path>());
    if (target)
        saveToDiskImmediatelyWithPath(target);
}

void QBModel::saveToDiskImmediately() {
    saveToDiskImmediatelyWithPath(std::nullopt);
}

void QBModel::saveToDiskImmediatelyWithPath(const std::optional<std::filesystem::path>& path) {
    auto target = path ? path : objectClass().savePath();
    if (!target)
        return;
    savePropertyFormToPath(*target);
}

bool QBModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Same class object required: an instance of a subclass is not equal to one of its superclass
    // even if the shared fields match.
    if (&objectClass() != &other.objectClass())
        return false;
    for (const auto& property : objectClass().properties())
        if (!property.equals(*this, other))
            return false;
    return true;
}

size_t QBModel::hash() const {
    size_t h = 0;
    // Exclusive-or ignores order, and two properties with the same hash cancel each other out, so
    // unequal models can easily share a hash.
    for (const auto& property : objectClass().properties())
        h ^= property.hash(*this);
    return h;
}

std::shared_ptr<QBModel> QBModel::copy() const {
    // The new object comes from the actual class and gets its defaults first. Table fields are
    // then assigned one by one, so nested models held by shared_ptr are shared with the original
    // rather than cloned, and state outside the table is not carried over.
    auto model = objectClass().create();
    for (const auto& property : objectClass().properties())
        property.copy(*model, *this);
    return model;
}

nlohmann::json QBModel::propertyJSONDictionaryArrayWithModels(const std::vector<std::shared_ptr<QBModel>>& models) {
    auto array = nlohmann::json::array();
    for (const auto& model : models) {
        // Skipped models leave no placeholder, so positions in the array may not match those in
        // the list.
        if (!model)
            continue;
        if (auto dictionary = model->propertyJSONDictionary())
            array.push_back(std::move(*dictionary));
    }
    return array;
}

void QBModel::observeAccountChanges() {
    // The token goes with the model, so the raw pointer never outlives it.
    accountToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationAccountAccountDidChanged, nullptr, [this](const platform::Notification&) {
            // The previous account's last change goes to its own file before this object holds another's.
            flushPendingDefaultSave();
            // Merging keeps fields whose keys are absent, so without this reset the previous
            // account's values would show through wherever the new file lacks a key, or everywhere
            // if there is no file.
            setDefaultValues();
            mergeValuesFromDisk();
            accountDataDidReload();
        });
}

std::string qbAccountSaveKey(const std::string& className) {
    // For class name "Teacher" and account id 42 the key is "Teacher42". The id is read on each
    // call, which is why a delayed save fixes its file when it is requested.
    return className + std::to_string(QBAccountService::shared()->mid());
}

// ---- QBJsonText ----

QBJsonText QBJsonText::of(const nlohmann::json& value, bool& mended) {
    QBJsonText text;
    qb_detail::appendStoredJson(text.text, value, mended);
    return text;
}

std::optional<nlohmann::json> QBJsonText::value() const {
    if (text.empty())
        return std::nullopt;
    auto parsed = platform::parseJson(text);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// ---- QBStoredText ----

namespace {

// The buffer of the thread's last finished save, for its next one: a buffer this large is a fresh block of fresh
// pages each time it is made, and making or dropping it sweeps the allocator's small free blocks together.
thread_local std::string spareStoredTextBuffer;

} // namespace

QBStoredText::QBStoredText(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {
    if (!sink_)
        return;
    // A quarter more than a piece, 80 KiB for pieces of 64 KiB, leaves room for the entry that
    // crosses the threshold before the text is handed on.
    constexpr size_t wanted = kPieceSize + kPieceSize / 4;
    // Swapping takes the spare out of its slot, so a second save begun on this thread meanwhile
    // reserves its own buffer instead of sharing this one.
    if (spareStoredTextBuffer.capacity() >= wanted)
        text_.swap(spareStoredTextBuffer);
    else
        text_.reserve(wanted);
}

void QBStoredText::takeBack(size_t position) {
    // With 70000 bytes handed on, a mark of 69990 lies in the file already, while a mark of 70010
    // simply cuts the buffer to 10 bytes.
    if (position < handedOn_) {
        // Already in the file: the text can no longer be made whole.
        failed_ = true;
        return;
    }
    if (position - handedOn_ < text_.size())
        text_.resize(position - handedOn_);
}

void QBStoredText::handOn() {
    // After a failure the rest is dropped rather than gathered, as it can no longer be used.
    if (!failed_ && sink_ && !sink_(text_))
        failed_ = true;
    // The count moves on even after a failure, and before the clear that would lose the size, so
    // position() and earlier marks stay consistent.
    handedOn_ += text_.size();
    text_.clear();
}

bool QBStoredText::finish() {
    if (!sink_)
        return !failed_;
    // The remainder may be shorter than a piece. Handing it on also clears the buffer, so the
    // spare is stored empty with only its capacity kept.
    if (!text_.empty())
        handOn();
    // A buffer that grew far past a piece for one long value is not kept.
    if (text_.capacity() > spareStoredTextBuffer.capacity() && text_.capacity() <= 4 * kPieceSize)
        text_.swap(spareStoredTextBuffer);
    return !failed_;
}

// ---- server value helpers ----

namespace qb_detail {

namespace {

// Whether any text in the value, keys included, is not UTF-8.
bool hasBadText(const nlohmann::json& value) {
    // Descends through objects and arrays and stops at the first bad text; numbers, booleans and
    // null cannot hold any.
    if (value.is_string())
        return !platform::utf8::isValid(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!platform::utf8::isValid(it.key()) || hasBadText(it.value()))
                return true;
    } else if (value.is_array()) {
        for (const auto& element : value)
            if (hasBadText(element))
                return true;
    }
    return false;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

} // namespace

namespace {

// One value written by the platform writer, apart: that writer grows the string it is handed by zero-filling it
// to twice its length, so into a long text it would cost the whole text each time.
void appendThroughWriter(std::string& out, const nlohmann::json& value, bool& mended) {
    thread_local std::string scratch;
    scratch.clear();
    platform::appendJsonText(scratch, value);
    // A mend leaves U+FFFD behind; only then is the value itself looked at, as the character may be its own.
    if (!mended && scratch.find(kReplacementCharacter) != std::string::npos)
        mended = hasBadText(value);
    out.append(scratch);
    // Releases the scratch buffer once it passes 1 MiB, so one huge text does not hold that memory
    // for the rest of the thread's life.
    if (scratch.capacity() > (size_t{1} << 20))
        std::string().swap(scratch);
}

template <class Integer> void appendInteger(std::string& out, Integer value) {
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so the
    // conversion cannot run out of room and its error code needs no check.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

// The common kinds are written here, straight into the text; the rest (numbers with a fraction, text that needs
// escapes or mending) go through the platform writer, whose bytes are the library's own.
void appendStoredJson(std::string& out, const nlohmann::json& value, bool& mended) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::object: {
        out.push_back('{');
        bool first = true;
        // Members come out in the object's own key order, the same sorted order the table writer
        // uses, which keeps the two routes' bytes alike.
        for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendStoredString(out, key, mended);
            out.push_back(':');
            appendStoredJson(out, member, mended);
        }
        out.push_back('}');
        return;
    }
    case Type::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendStoredJson(out, element, mended);
        }
        out.push_back(']');
        return;
    }
    case Type::string:
        appendStoredString(out, value.get_ref<const std::string&>(), mended);
        return;
    case Type::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        return;
    case Type::number_integer:
        appendInteger(out, value.get<nlohmann::json::number_integer_t>());
        return;
    // Kept apart from the signed case, as values above the signed 64-bit maximum would otherwise
    // print as negative.
    case Type::number_unsigned:
        appendInteger(out, value.get<nlohmann::json::number_unsigned_t>());
        return;
    case Type::null:
        out.append("null");
        return;
    default:
        appendThroughWriter(out, value, mended);
        return;
    }
}

namespace {

// Separate bits, so the kinds of a whole text can be combined with "or" and tested afterwards.
constexpr unsigned char kEscaped = 1;
constexpr unsigned char kWide = 2;

// What each byte asks of a text: an escape (control characters, quote, backslash) or a UTF-8 check.
constexpr auto kByteKinds = [] {
    // The letter a gives 0, a quote gives kEscaped, and both bytes of a two-byte character such as
    // 0xC3 0xA9 give kWide. The table is built at compile time.
    std::array<unsigned char, 256> kinds{};
    for (size_t byte = 0; byte < kinds.size(); ++byte)
        kinds[byte] = byte < 0x20 || byte == '"' || byte == '\\' ? kEscaped : byte >= 0x80 ? kWide : 0;
    return kinds;
}();

} // namespace

void appendStoredString(std::string& out, const std::string& text, bool& mended) {
    // Text without control characters, quotes or backslashes stands as it is when it is UTF-8. The kinds are
    // gathered without a branch per byte: almost every text is plain.
    unsigned char kinds = 0;
    // The cast matters where char is signed: bytes from 0x80 up would otherwise become negative
    // indices.
    for (const char c : text)
        kinds |= kByteKinds[static_cast<unsigned char>(c)];
    // Tested first because the writer deals with both escapes and bad UTF-8, so such a text needs
    // no separate validity check here.
    if (kinds & kEscaped) {
        appendThroughWriter(out, nlohmann::json(text), mended);
        return;
    }
    if ((kinds & kWide) && !platform::utf8::isValid(text)) {
        appendThroughWriter(out, nlohmann::json(text), mended);
        return;
    }
    out.push_back('"');
    out.append(text);
    out.push_back('"');
}

void fillSample(QBModel& model, int seed, int depth) {
    // The seed grows with each property, so neighbouring fields of one type get different values
    // and a mix-up between them shows.
    for (const auto& property : model.objectClass().properties())
        property.setSample(model, seed++, depth);
}

std::optional<double> parseDecimal(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The entire text must be a number: "12abc" stops early and is refused, as are empty text,
    // values out of range and spellings of infinity or NaN.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> parseDecimalInteger(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12.5" stops at the dot and gives nothing; readNumber then tries parseDecimal and truncates
    // to 12. Going through integers first keeps large ids exact where a double would round them.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string numberText(const nlohmann::json& number) {
    // Unsigned is tested first because the library's integer test is true for unsigned numbers as
    // well, and large ones would turn negative as int64_t.
    if (number.is_number_unsigned())
        return std::to_string(number.get<uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<int64_t>());
    double value = number.get<double>();
    // Whole values read as integers ("3", not "3.0"), as the service's ids and counts are written.
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0)
        return std::to_string(static_cast<int64_t>(value));
    return nlohmann::json(value).dump();
}

} // namespace qb_detail
