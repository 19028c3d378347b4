#pragma once
// One view of the vehicle camera: where it sits, how far, how wide, and what the player may do
// with it. The four built-in views are the chase view, a farther back view, a high view and the
// close front view over the bonnet or handlebar.
#include "platform/base/Math.h"

namespace kd {

struct ViewPreset {
    Vector3 baseOffset{0, 1.05f, 0};
    float heightNear = 0.1f;
    float heightFar = -0.2f;
    float minDistance = 6;
    float maxDistance = 7.6f;
    float maxDistanceSpeed = 95;
    float distanceSmooth = 0.28f;
    float minFOV = 60;
    float maxFOV = 74;
    float maxFOVSpeed = 110;
    float fovLerpSpeed = 7.5f;
    float minPitch = -6;
    float maxPitch = 52;
    bool orbitEnabled = true;
    bool inertiaEnabled = true;
    bool turnAssistEnabled = true;
    bool autoRecenterEnabled = true;
    float forcedYawOffset = 0;
    float forcedPitch = 16;
    bool lockYaw = false;
    bool lockPitch = false;
    bool useLookAtTarget = true;
    Vector3 lookAtLocalOffset{0, 0, 0};
    bool cutOnEnter = false;
    float cutBlendSeconds = 0.22f;
    bool overrideCollisionRadius = false;
    float collisionRadius = 0.35f;

    static ViewPreset Best_Default1() { return {}; }
    static ViewPreset Best_Back2() {
        ViewPreset p;
        p.baseOffset = {0, 1.1f, -0.05f};
        p.minDistance = 7.2f;
        p.maxDistance = 8.6f;
        p.distanceSmooth = 0.3f;
        p.minFOV = 58;
        p.maxFOV = 72;
        p.fovLerpSpeed = 7;
        p.cutBlendSeconds = 0.24f;
        return p;
    }
    static ViewPreset Best_High3() {
        ViewPreset p;
        p.baseOffset = {0, 2.3f, -0.1f};
        p.minDistance = 7;
        p.maxDistance = 8.4f;
        p.distanceSmooth = 0.26f;
        p.minPitch = 8;
        p.maxPitch = 70;
        p.forcedPitch = 26;
        p.cutBlendSeconds = 0.26f;
        return p;
    }
    static ViewPreset Best_Front4() {
        ViewPreset p;
        p.baseOffset = {0, 1.25f, 1.65f};
        p.heightNear = 0;
        p.heightFar = 0;
        p.minDistance = 0.3f;
        p.maxDistance = 0.45f;
        p.maxDistanceSpeed = 1;
        p.distanceSmooth = 0.18f;
        p.minFOV = 70;
        p.maxFOV = 72;
        p.maxFOVSpeed = 1;
        p.fovLerpSpeed = 12;
        p.minPitch = -20;
        p.maxPitch = 20;
        p.orbitEnabled = p.inertiaEnabled = p.turnAssistEnabled = p.autoRecenterEnabled = false;
        p.forcedPitch = 0;
        p.lockYaw = p.lockPitch = true;
        p.useLookAtTarget = false;
        p.cutOnEnter = true;
        p.cutBlendSeconds = 0;
        p.overrideCollisionRadius = true;
        p.collisionRadius = 0.18f;
        return p;
    }
};

}  // namespace kd
