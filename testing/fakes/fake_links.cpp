/*
 * Keeps one registry of made links per client, each built once and never freed, and two makers
 * that build a fake link and record it there with its login and link mode. ScopedFakeLinks clears
 * the registry and installs the maker for each client it was given, and on destruction hands that
 * seam null.
 */
#include "testing/fakes/fake_links.h"

#include "sdk/camera/camera_client.h"
#include "sdk/wvr/nas_api.h"

namespace fakes {

MadeLinks<FakeCameraLink>& CameraLinks() {
  // Allocated once and never deleted, so the registry is never destroyed and stays usable even
  // from code that runs during static destruction.
  static MadeLinks<FakeCameraLink>* links = new MadeLinks<FakeCameraLink>;
  return *links;
}

MadeLinks<FakeNasLink>& NasLinks() {
  static MadeLinks<FakeNasLink>* links = new MadeLinks<FakeNasLink>;
  return *links;
}

std::shared_ptr<CAPCamera> MakeFakeCameraLink(const loginInfo& login, int linkMode) {
  auto link = std::make_shared<FakeCameraLink>(login);
  CameraLinks().Add(link, login, linkMode);
  return link;
}

std::shared_ptr<CAPNas> MakeFakeNasLink(const loginInfo& login, int linkMode) {
  auto link = std::make_shared<FakeNasLink>(&login);
  NasLinks().Add(link, login, linkMode);
  return link;
}

ScopedFakeLinks::ScopedFakeLinks(Clients clients) : clients_(clients) {
  if (clients_.camera) {
    CameraLinks().Clear();
    SetCameraConnectionMaker(&MakeFakeCameraLink);
  }
  if (clients_.nas) {
    NasLinks().Clear();
    SetNasConnectionMaker(&MakeFakeNasLink);
  }
}

ScopedFakeLinks::~ScopedFakeLinks() {
  if (clients_.camera) SetCameraConnectionMaker(nullptr);
  if (clients_.nas) SetNasConnectionMaker(nullptr);
}

}  // namespace fakes
