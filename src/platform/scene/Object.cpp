/*
 * Numbers objects from 1 and frees the life record once no handle counts on it.
 */
#include "platform/scene/Object.h"

namespace kd {
namespace {
uint64_t g_nextInstanceId = 1;
}

Object::Object() : id_(g_nextInstanceId++), life_(new ObjectLife{this, 0}) {}

Object::~Object() {
    life_->ptr = nullptr;
    if (life_->refs == 0) delete life_;
}

}  // namespace kd
