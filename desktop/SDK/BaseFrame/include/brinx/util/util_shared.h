#pragma once
// Reference counting: the intrusive count (Shared), counted handles to Shared objects (Handle), a
// shared holder for types that do not derive from Shared (SharedObj, SharedPtr), and a plain
// non-owning pointer holder (Pointer). Using an empty handle throws NullHandleException.
#include <ace/Atomic_Op.h>
#include <ace/Thread_Mutex.h>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_memleak.h"

namespace brinx {

// Base of every reference-counted object. The count starts at 0; the object deletes itself (through
// its virtual destructor) on the thread that drops the last reference.
class BRINX_API Shared {
public:
    Shared() : ref_(0), noDelete_(false) {}
    // A copy is a new object: it starts without references.
    Shared(const Shared&) : ref_(0), noDelete_(false) {}
    Shared& operator=(const Shared&) { return *this; }
    virtual ~Shared();

    void __AddRef() { ++ref_; }
    void __SubRef() {
        if (--ref_ == 0 && !noDelete_) {
            noDelete_ = true;
            destroy_pop_maybe(this, __FILE__, __LINE__, "__SubRef");
            delete this;
        }
    }
    long __GetRef() const { return ref_.value(); }

private:
    ACE_Atomic_Op<ACE_Thread_Mutex, long> ref_;
    bool noDelete_;
};

// A counted pointer to a T derived from Shared; a non-null pointer holds one reference.
template <class T>
class SmartPtrBase {
public:
    T* get() const { return ptr_; }
    T* operator->() const {
        if (ptr_ == nullptr) throw NullHandleException(__FILE__, __LINE__, "operator->");
        return ptr_;
    }
    T& operator*() const {
        if (ptr_ == nullptr) throw NullHandleException(__FILE__, __LINE__, "operator*");
        return *ptr_;
    }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator!() const { return ptr_ == nullptr; }

protected:
    explicit SmartPtrBase(T* p = nullptr) : ptr_(p) {}
    T* ptr_;
};

template <class T>
class Handle : public SmartPtrBase<T> {
public:
    Handle(T* p = nullptr) : SmartPtrBase<T>(p) {
        if (p) p->__AddRef();
    }
    Handle(const Handle& o) : SmartPtrBase<T>(o.ptr_) {
        if (this->ptr_) this->ptr_->__AddRef();
    }
    template <class Y>
    Handle(const Handle<Y>& o) : SmartPtrBase<T>(o.get()) {
        if (this->ptr_) this->ptr_->__AddRef();
    }
    ~Handle() {
        if (this->ptr_) this->ptr_->__SubRef();
    }

    // Keeps the object when p is the one held; otherwise references p first, then lets the old go.
    Handle& operator=(T* p) {
        if (this->ptr_ != p) {
            if (p) p->__AddRef();
            T* old = this->ptr_;
            this->ptr_ = p;
            if (old) old->__SubRef();
        }
        return *this;
    }
    Handle& operator=(const Handle& o) { return *this = o.ptr_; }
    template <class Y>
    Handle& operator=(const Handle<Y>& o) {
        return *this = o.get();
    }

    template <class Y>
    static Handle dynamicCast(const SmartPtrBase<Y>& o) {
        return Handle(dynamic_cast<T*>(o.get()));
    }

    bool operator==(const Handle& o) const { return this->ptr_ == o.ptr_; }
    bool operator!=(const Handle& o) const { return this->ptr_ != o.ptr_; }
    bool operator<(const Handle& o) const { return this->ptr_ < o.ptr_; }
};

// A Shared that owns one T*; destroying it unregisters and deletes the T.
template <class T>
class SharedObj : public Shared {
public:
    explicit SharedObj(T* p) : p_(p) {}
    ~SharedObj() override {
        destroy_pop_maybe(p_, __FILE__, __LINE__, "~SharedObj");
        delete p_;
        p_ = nullptr;
    }
    T* get() const { return p_; }

private:
    T* p_;
};

// Shared ownership of a plain T: copies share one SharedObj and so one T.
template <class T>
class SharedPtr : public Handle<SharedObj<T>> {
    using Base = Handle<SharedObj<T>>;

public:
    SharedPtr(T* p = nullptr) : Base(wrap(p, "SharedPtr")) {}
    SharedPtr(const SharedPtr& o) : Base(o) {}
    SharedPtr& operator=(const SharedPtr& o) {
        Base::operator=(o);
        return *this;
    }

    // Null releases; the pointer already held does nothing; any other pointer gets a new SharedObj.
    SharedPtr& operator=(T* p) {
        if (p == nullptr) {
            Base::operator=(static_cast<SharedObj<T>*>(nullptr));
        } else if (p != get()) {
            Base::operator=(wrap(p, "operator="));
        }
        return *this;
    }

    T* get() const { return this->ptr_ ? this->ptr_->get() : nullptr; }
    T* operator->() const {
        T* p = get();
        if (p == nullptr) throw NullHandleException(__FILE__, __LINE__, "operator->");
        return p;
    }
    T& operator*() const {
        T* p = get();
        if (p == nullptr) throw NullHandleException(__FILE__, __LINE__, "operator*");
        return *p;
    }
    explicit operator bool() const { return get() != nullptr; }
    bool operator!() const { return get() == nullptr; }

private:
    static SharedObj<T>* wrap(T* p, const char* function) {
        if (p == nullptr) return nullptr;
        return allocate_push_maybe(allocate_no_mlc<SharedObj<T>>(__FILE__, __LINE__, function, p), __FILE__,
                                   __LINE__, function);
    }
};

// A plain, non-owning pointer holder; copying it copies the pointer. Default: null.
template <class T>
class Pointer {
public:
    Pointer(T* p = nullptr) : p_(p) {}
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Pointer& o) const { return p_ == o.p_; }
    bool operator!=(const Pointer& o) const { return p_ != o.p_; }
    // The held address, in the dumper's pointer form.
    template <class D>
    void dump(D& d) const {
        d << static_cast<const void*>(p_);
    }

private:
    T* p_;
};

}  // namespace brinx
