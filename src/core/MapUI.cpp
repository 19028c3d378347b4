/*
 * Opens and closes the map as one switch over several objects: the panel, its camera, the canvas
 * sorting and the listed UI. Open records state before changing it, and Close works from those
 * records, so the order inside both matters. While enabled, the component can also listen to the
 * phone, whose opening closes the map.
 */
#include "core/MapUI.h"

#include "core/PhoneScreen.h"
#include "platform/ui/Canvas.h"

namespace kd {

void MapUI::Awake() {
    if (!mapCanvas && fullMapRoot) mapCanvas = fullMapRoot->GetComponentInParent<Canvas>(true);
    // The sorting is read before the Close below, which writes the cached values back to the
    // canvas.
    if (Canvas* c = mapCanvas.get()) {
        prevOverrideSorting_ = c->overrideSorting;
        prevSortingOrder_ = c->sortingOrder;
        sortingCached_ = true;
    }
    prevActive_.clear();
    prevActive_.reserve(64);
    if (startClosed) Close();
}

// The result is kept in phonePanel, so the search by type runs only while that is empty.
// PhoneScreen is not a Component, hence the dynamic casts in both directions.
PhoneScreen* MapUI::FindPhone() {
    if (!phonePanel) phonePanel = dynamic_cast<Component*>(FindObjectOfType<PhoneScreen>(true));
    return dynamic_cast<PhoneScreen*>(phonePanel.get());
}

void MapUI::OnEnable() {
    PhoneScreen* phone = FindPhone();
    if (phone && closeMapOnPhoneOpen) {
        // The phone subscribed to is remembered apart from phonePanel, so OnDisable unsubscribes
        // from that same phone even if phonePanel has been changed since.
        listenedPhone_ = phonePanel;
        phoneOpenedToken_ = phone->PhoneOpened.Subscribe([this] { OnPhoneOpened(); });
    }
}

void MapUI::OnDisable() {
    if (auto* phone = dynamic_cast<PhoneScreen*>(listenedPhone_.get()))
        phone->PhoneOpened.Unsubscribe(phoneOpenedToken_);
    listenedPhone_ = nullptr;
}

void MapUI::OnPhoneOpened() {
    if (closeMapOnPhoneOpen && IsOpen()) Close();
}

bool MapUI::IsOpen() const { return fullMapRoot && fullMapRoot->activeSelf(); }

void MapUI::Open() {
    if (closePhoneOnMapOpen)
        if (PhoneScreen* phone = FindPhone(); phone && phone->IsOpen()) phone->Close();
    if (GameObject* root = fullMapRoot.get()) root->SetActive(true);
    if (GameObject* cam = fullMapCamera.get()) cam->SetActive(true);
    if (Canvas* c = mapCanvas.get(); c && useOverrideSorting) {
        // The sorting is cached once. Without this check, a second Open would store the raised
        // order, 5000 by default, as the one to return to.
        if (!sortingCached_) {
            prevOverrideSorting_ = c->overrideSorting;
            prevSortingOrder_ = c->sortingOrder;
            sortingCached_ = true;
        }
        c->overrideSorting = true;
        c->sortingOrder = openSortingOrder;
    }
    if (bringFullMapToFrontInHierarchy)
        if (GameObject* root = fullMapRoot.get()) root->transform()->SetAsLastSibling();
    // Each opening records the listed objects afresh, so closing restores what was shown then.
    prevActive_.clear();
    for (const Ref<GameObject>& r : uiToHide) {
        GameObject* g = r.get();
        if (!g || prevActive_.count(g)) continue;
        prevActive_.emplace(g, std::make_pair(r, g->activeSelf()));
    }
    // Hiding waits until the whole list is recorded, so nothing that reacts to an object being
    // hidden can alter a state still to be read.
    for (const Ref<GameObject>& r : uiToHide)
        if (GameObject* g = r.get(); g && g->activeSelf()) g->SetActive(false);
}

void MapUI::Close() {
    for (auto& [key, rec] : prevActive_)
        if (GameObject* g = rec.first.get(); g && g->activeSelf() != rec.second) g->SetActive(rec.second);
    // With the records gone, a second Close leaves later changes to those objects alone.
    prevActive_.clear();
    if (Canvas* c = mapCanvas.get(); c && useOverrideSorting && sortingCached_) {
        c->overrideSorting = prevOverrideSorting_;
        c->sortingOrder = prevSortingOrder_;
    }
    if (GameObject* root = fullMapRoot.get(); root && root->activeSelf()) root->SetActive(false);
    if (GameObject* cam = fullMapCamera.get(); cam && cam->activeSelf()) cam->SetActive(false);
}

void MapUI::Toggle() {
    if (IsOpen())
        Close();
    else
        Open();
}

void MapUI::OnPointerClick(PointerEventData&) {
    // With toggleOnTap off, a tap on an open map does nothing.
    if (toggleOnTap)
        Toggle();
    else if (!IsOpen())
        Open();
}

}  // namespace kd
