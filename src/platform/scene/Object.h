#pragma once
// Base of everything the scene owns: game objects and their components.
#include <cstdint>
#include <string>

namespace kd {

class Object;

// Shared by an object and the weak handles that point at it; outlives the object while handles remain.
struct ObjectLife {
    Object* ptr = nullptr;
    uint32_t refs = 0;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    uint64_t GetInstanceID() const { return id_; }
    // True once Destroy was asked for (the object lives until the end of the frame).
    bool IsDestroying() const { return destroying_; }

    ObjectLife* life() const { return life_; }

protected:
    std::string name_;
    bool destroying_ = false;
    friend class World;

private:
    uint64_t id_;
    ObjectLife* life_;
};

}  // namespace kd
