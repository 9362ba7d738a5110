/*
 * Decides which package entries are pictures Office can draw again. The first query builds a set
 * of part names: the package's thumbnails, then the image parts that object elements or "Pict"
 * shapes refer to. For that, each part with an image relationship is decoded and walked once for
 * relationship ids, which are then resolved against that same part's relationships. Later queries
 * just look in the set.
 */
#include "formats/check/redrawn_pictures.h"

#include <vector>

#include "formats/office_package.h"
#include "formats/part_text.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

// Elements whose pictures stand for an object: Word's w:object, a sheet's oleObject, a slide's
// p:oleObj.
bool is_object_element(std::string_view local) {
  return local == "object" || local == "oleObject" || local == "oleObj";
}

// The relationship ids a picture reference names: r:id of v:imagedata and objectPr, o:relid of
// v:imagedata, r:embed of a:blip.
void note_ids(std::string_view local, std::string_view body, std::vector<std::string>& ids) {
  if (local != "imagedata" && local != "objectPr" && local != "blip") return;
  XmlAttributes attributes(body);
  for (XmlAttribute a; attributes.next(&a);) {
    // Prefixes are dropped, so a plain id attribute is collected as well as r:id; find_redrawn
    // discards ids that match no image relationship of the part.
    const std::string_view name = xml_local_name(a.name);
    if (name == "id" || name == "relid" || name == "embed") ids.emplace_back(a.raw_value);
  }
}

bool is_picture_shape(std::string_view local, std::string_view body) {
  if (local != "ClientData") return false;
  XmlAttributes attributes(body);
  for (XmlAttribute a; attributes.next(&a);) {
    if (xml_local_name(a.name) == "ObjectType") return a.raw_value == "Pict";
  }
  return false;
}

// The relationship ids of the pictures that stand for objects in one part.
std::vector<std::string> object_picture_ids(std::string_view xml) {
  std::vector<std::string> ids, shape_ids;
  std::vector<std::size_t> objects;  // the depths at which object elements opened
  std::size_t shape_depth = 0;       // the depth of an open VML shape, or 0
  bool shape_is_object = false;
  XmlReader reader(xml);
  for (;;) {
    auto event = reader.next();
    // Malformed XML ends the walk like the end of the part: ids already in the result stay, those
    // of a shape still open are dropped.
    if (!event || event->kind == XmlEventKind::kEof) break;
    const std::string_view local = xml_local_name(event->name);
    if (event->kind == XmlEventKind::kEnd) {
      // An object opened at depth 3 stays open while its children's ends leave the depth at 3; its
      // own end leaves 2 and pops it.
      if (!objects.empty() && reader.depth() < objects.back()) objects.pop_back();
      if (shape_depth != 0 && reader.depth() < shape_depth) {
        if (shape_is_object) ids.insert(ids.end(), shape_ids.begin(), shape_ids.end());
        shape_depth = 0;
      }
      continue;
    }
    if (event->kind != XmlEventKind::kStart && event->kind != XmlEventKind::kEmpty) continue;
    const bool opens = event->kind == XmlEventKind::kStart;
    if (opens && is_object_element(local)) objects.push_back(reader.depth());
    if (opens && local == "shape" && shape_depth == 0) {
      shape_depth = reader.depth();
      shape_ids.clear();
      shape_is_object = false;
    }
    if (shape_depth != 0 && is_picture_shape(local, event->body)) shape_is_object = true;
    // Inside an object an id counts at once. Elsewhere it waits in shape_ids, because the
    // ClientData that settles the matter may come after the imagedata; the next outermost shape
    // clears what was not taken.
    note_ids(local, event->body, objects.empty() ? shape_ids : ids);
  }
  return ids;
}

std::set<std::string, std::less<>> find_redrawn(ZipArchive& archive) {
  const OfficePackage package = OfficePackage::read(archive);
  std::set<std::string, std::less<>> out;
  for (const std::string& part : package.related("", "thumbnail")) out.insert(part);
  for (const std::string& source : package.entries()) {
    const auto& relationships = package.relationships(source);
    bool pictures = false;
    for (const Relationship& r : relationships) pictures |= relationship_kind(r.type) == "image";
    if (!pictures) continue;
    const auto index = archive.find(source);
    if (!index || !archive.check_openable(*index)) continue;
    const auto xml = read_decoded_part(archive, *index);
    if (!xml) continue;
    for (const std::string& id : object_picture_ids(*xml)) {
      for (const Relationship& r : relationships) {
        // An object's id can also name its embedded data, so the relationship must be an image and
        // have a part in the package.
        if (r.id == id && r.part && relationship_kind(r.type) == "image") out.insert(*r.part);
      }
    }
  }
  return out;
}

}  // namespace

bool RedrawnPictures::contains(std::string_view entry) {
  // An empty set is kept too, so a package without such pictures is not read again.
  if (!pictures_) pictures_ = find_redrawn(archive_);
  return pictures_->contains(entry);
}

}  // namespace qr
