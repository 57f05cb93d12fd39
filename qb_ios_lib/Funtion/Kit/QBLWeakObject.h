#pragma once

#include <memory>

// A box holding one object weakly; it reads as nothing once the object is gone.
template <class T> class QBLWeakObject {
public:
    QBLWeakObject() = default;
    explicit QBLWeakObject(const std::shared_ptr<T>& object) : object_(object) {}

    static QBLWeakObject weakObjectWithObject(const std::shared_ptr<T>& object) { return QBLWeakObject(object); }

    std::shared_ptr<T> object() const { return object_.lock(); }
    void setObject(const std::shared_ptr<T>& object) { object_ = object; }
    bool isEmpty() const { return object_.expired(); }

    // Identity of the referenced objects; two empty boxes are equal.
    bool isEqual(const QBLWeakObject& other) const { return object().get() == other.object().get(); }
    bool operator==(const QBLWeakObject& other) const { return isEqual(other); }

    bool references(const T* candidate) const { return object().get() == candidate; }

private:
    std::weak_ptr<T> object_;
};
