// TrueType fonts over FreeType, with a fontconfig fallback and an OpenGL glyph
// atlas.
//
// Metrics come from unhinted outlines (linear advances, exact ink boxes), so
// widget sizes and line breaks are the same with and without a window. Glyph
// bitmaps are rendered with light hinting only when something is drawn, into
// one alpha texture per face that grows as new characters appear.
//
// Faces are shared: every font of the same file and pixel size uses one
// FreeType face, one metrics cache and one atlas, so the many fonts that the
// screens and text blocks load cost one face each. Faces live until the
// process ends. All font work happens on the main thread; a mutex still
// guards the shared tables because fonts may be created anywhere.
//
// Text is taken as UTF-8; a byte that does not start a valid UTF-8 sequence
// stands for the Latin-1 character of the same value (the keyboard delivers
// single bytes 32..255). Control characters take no room and draw nothing.
#include "ofTrueTypeFont.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofUtils.h"

namespace {

std::mutex& fontMutex() {
    static std::mutex m;
    return m;
}

FT_Library library() {
    // Never freed: faces are shared until the process ends.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

struct Glyph {
    float advance = 0;
    // Ink box relative to the pen on the baseline, y growing downwards.
    float left = 0, top = 0, right = 0, bottom = 0;
    bool hasInk = false;
    // Atlas placement, filled the first time the glyph is drawn.
    bool rendered = false;
    int bitmapLeft = 0, bitmapTop = 0, bitmapW = 0, bitmapH = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class Face {
public:
    Face(FT_Face face, std::string path, float pixelSize)
        : face_(face), path_(std::move(path)), pixelSize_(pixelSize) {
        const float scale = pixelSize_ / static_cast<float>(face_->units_per_EM);
        ascender_ = face_->ascender * scale;
        descender_ = -face_->descender * scale;
        lineHeight_ = face_->height * scale;
        spaceAdvance_ = glyph(' ').advance;
    }

    const std::string& path() const { return path_; }
    float ascender() const { return ascender_; }
    float descender() const { return descender_; }
    float lineHeight() const { return lineHeight_; }
    float spaceAdvance() const { return spaceAdvance_; }

    const Glyph& glyph(uint32_t codepoint) {
        auto it = glyphs_.find(codepoint);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        const FT_UInt index = FT_Get_Char_Index(face_, codepoint);
        if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            FT_GlyphSlot slot = face_->glyph;
            g.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(&slot->outline, &box);
                g.left = box.xMin / 64.0f;
                g.right = box.xMax / 64.0f;
                g.top = -box.yMax / 64.0f;
                g.bottom = -box.yMin / 64.0f;
                g.hasInk = g.right > g.left && g.bottom > g.top;
            }
        }
        return glyphs_.emplace(codepoint, g).first->second;
    }

    // Makes sure the glyph's bitmap is in the atlas texture (GL context
    // required) and returns it.
    const Glyph& drawableGlyph(uint32_t codepoint) {
        glyph(codepoint);
        Glyph& g = glyphs_[codepoint];
        if (g.rendered || !g.hasInk) return g;
        g.rendered = true;
        const FT_UInt index = FT_Get_Char_Index(face_, codepoint);
        if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return g;
        const FT_Bitmap& bm = face_->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
        const int w = static_cast<int>(bm.width);
        const int h = static_cast<int>(bm.rows);
        int ax = 0, ay = 0;
        if (!reserve(w, h, ax, ay)) return g;
        for (int row = 0; row < h; ++row) {
            const unsigned char* src = bm.buffer + row * bm.pitch;
            std::copy(src, src + w, atlas_.begin() + (ay + row) * atlasW_ + ax);
        }
        dirty_ = true;
        g.bitmapLeft = face_->glyph->bitmap_left;
        g.bitmapTop = face_->glyph->bitmap_top;
        g.bitmapW = w;
        g.bitmapH = h;
        g.u0 = static_cast<float>(ax);
        g.v0 = static_cast<float>(ay);
        g.u1 = static_cast<float>(ax + w);
        g.v1 = static_cast<float>(ay + h);
        return g;
    }

    // Uploads the atlas when glyphs were added since the last upload.
    void bindAtlas() {
        if (texture_ == 0) glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        if (dirty_) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlasW_, atlasH_, 0, GL_ALPHA,
                         GL_UNSIGNED_BYTE, atlas_.data());
            dirty_ = false;
        }
    }
    float atlasW() const { return static_cast<float>(atlasW_); }
    float atlasH() const { return static_cast<float>(atlasH_); }

private:
    // Shelf packing; the atlas doubles in height when full.
    bool reserve(int w, int h, int& x, int& y) {
        if (atlasW_ == 0) {
            atlasW_ = std::max(256, static_cast<int>(std::ceil(pixelSize_ * 16)));
            atlasW_ = std::min(atlasW_, 2048);
            atlasH_ = 64;
            atlas_.assign(static_cast<size_t>(atlasW_) * atlasH_, 0);
        }
        if (w + 2 > atlasW_) return false;
        if (shelfX_ + w + 1 > atlasW_) {
            shelfY_ += shelfH_ + 1;
            shelfX_ = 1;
            shelfH_ = 0;
        }
        while (shelfY_ + h + 1 > atlasH_) {
            if (atlasH_ >= 4096) return false;
            atlasH_ *= 2;
            atlas_.resize(static_cast<size_t>(atlasW_) * atlasH_, 0);
            // Texture coordinates are kept in pixels, so older glyphs stay valid.
        }
        x = shelfX_;
        y = shelfY_;
        shelfX_ += w + 1;
        shelfH_ = std::max(shelfH_, h);
        return true;
    }

    FT_Face face_;
    std::string path_;
    float pixelSize_;
    float ascender_ = 0, descender_ = 0, lineHeight_ = 0, spaceAdvance_ = 0;
    std::unordered_map<uint32_t, Glyph> glyphs_;
    std::vector<unsigned char> atlas_;
    int atlasW_ = 0, atlasH_ = 0;
    int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
    bool dirty_ = false;
    GLuint texture_ = 0;
};

std::vector<uint32_t> decode(const std::string& text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t len = ofUtf8SequenceAt(text, i, &cp);
        if (len > 0) {
            out.push_back(cp);
            i += len;
        } else {
            out.push_back(static_cast<unsigned char>(text[i]));  // its Latin-1 letter
            ++i;
        }
    }
    return out;
}

bool isControl(uint32_t cp) { return cp < 32 || cp == 127; }

std::string fallbackFontPath() {
    static const std::string path = [] {
        std::string found;
        if (!FcInit()) return found;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold"));
        if (!pattern) return found;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return found;
    }();
    return path;
}

// (file, size in 1/64 pixel) -> shared face; null entries remember files
// that FreeType could not open.
std::map<std::pair<std::string, long>, std::shared_ptr<Face>>& faceTable() {
    static std::map<std::pair<std::string, long>, std::shared_ptr<Face>> table;
    return table;
}

std::shared_ptr<Face> openFace(const std::string& path, long size26_6) {
    auto& table = faceTable();
    const auto key = std::make_pair(path, size26_6);
    auto it = table.find(key);
    if (it != table.end()) return it->second;
    std::shared_ptr<Face> face;
    FT_Face ft = nullptr;
    if (library() && FT_New_Face(library(), path.c_str(), 0, &ft) == 0) {
        if (FT_IS_SCALABLE(ft) && FT_Set_Char_Size(ft, 0, size26_6, 72, 72) == 0) {
            face = std::make_shared<Face>(ft, path, size26_6 / 64.0f);
        } else {
            FT_Done_Face(ft);
        }
    }
    table.emplace(key, face);
    return face;
}

}  // namespace

struct ofTrueTypeFont::Impl {
    std::shared_ptr<Face> face;
    int size = 0;
};

ofTrueTypeFont::ofTrueTypeFont() : impl_(std::make_unique<Impl>()) {}
ofTrueTypeFont::~ofTrueTypeFont() = default;

bool ofTrueTypeFont::loadFont(const std::string& path, int size, bool, bool, bool, float, int dpi) {
    std::lock_guard<std::mutex> lock(fontMutex());
    impl_->face.reset();
    impl_->size = size;
    if (size <= 0) {
        ofLogError() << "ofTrueTypeFont: cannot load \"" << path << "\" at size " << size;
        return false;
    }
    if (dpi <= 0) dpi = 96;
    const long size26_6 = std::lround(static_cast<double>(size) * dpi / 72.0 * 64.0);
    const std::string file = ofToDataPath(path);

    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) impl_->face = openFace(file, size26_6);
    if (impl_->face) return true;

    static std::set<std::string> reported;
    const std::string fallback = fallbackFontPath();
    if (!fallback.empty()) impl_->face = openFace(fallback, size26_6);
    if (reported.insert(file).second) {
        if (impl_->face)
            ofLogWarning() << "ofTrueTypeFont: cannot load \"" << file << "\", using \"" << fallback
                           << "\" instead";
        else
            ofLogError() << "ofTrueTypeFont: cannot load \"" << file
                         << "\" and found no fallback font";
    }
    return impl_->face != nullptr;
}

bool ofTrueTypeFont::isLoaded() const { return impl_->face != nullptr; }
int ofTrueTypeFont::getSize() const { return impl_->size; }

std::string ofTrueTypeFont::getLoadedPath() const {
    return impl_->face ? impl_->face->path() : std::string();
}

float ofTrueTypeFont::getLineHeight() const {
    return impl_->face ? impl_->face->lineHeight() : 0.0f;
}

float ofTrueTypeFont::getAscenderHeight() const {
    return impl_->face ? impl_->face->ascender() : 0.0f;
}

float ofTrueTypeFont::getDescenderHeight() const {
    return impl_->face ? impl_->face->descender() : 0.0f;
}

float ofTrueTypeFont::getSpaceSize() const {
    return impl_->face ? impl_->face->spaceAdvance() : 0.0f;
}

float ofTrueTypeFont::stringWidth(const std::string& text) const {
    if (!impl_->face) return 0;
    std::lock_guard<std::mutex> lock(fontMutex());
    float width = 0;
    for (uint32_t cp : decode(text))
        if (!isControl(cp)) width += impl_->face->glyph(cp).advance;
    return width;
}

float ofTrueTypeFont::stringHeight(const std::string& text) const {
    return getStringBoundingBox(text, 0, 0).height;
}

ofRectangle ofTrueTypeFont::getStringBoundingBox(const std::string& text, float x, float y) const {
    if (!impl_->face) return ofRectangle(x, y, 0, 0);
    std::lock_guard<std::mutex> lock(fontMutex());
    float pen = 0;
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (uint32_t cp : decode(text)) {
        if (isControl(cp)) continue;
        const Glyph& g = impl_->face->glyph(cp);
        if (g.hasInk) {
            const float l = pen + g.left, r = pen + g.right;
            if (!any) {
                minX = l, maxX = r, minY = g.top, maxY = g.bottom;
                any = true;
            } else {
                minX = std::min(minX, l), maxX = std::max(maxX, r);
                minY = std::min(minY, g.top), maxY = std::max(maxY, g.bottom);
            }
        }
        pen += g.advance;
    }
    if (!any) return ofRectangle(x, y, 0, 0);
    return ofRectangle(x + minX, y + minY, maxX - minX, maxY - minY);
}

void ofTrueTypeFont::drawString(const std::string& text, float x, float y) const {
    if (!impl_->face || !ofHasGLContext() || text.empty()) return;
    std::lock_guard<std::mutex> lock(fontMutex());
    Face& face = *impl_->face;
    const std::vector<uint32_t> cps = decode(text);
    for (uint32_t cp : cps)
        if (!isControl(cp)) face.drawableGlyph(cp);

    const ofColor c = ofGetStyleColor();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    face.bindAtlas();
    glColor4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    const float aw = face.atlasW(), ah = face.atlasH();
    // Pen positions are kept exact; each bitmap lands on whole pixels so the
    // hinted glyphs stay sharp.
    const float baseY = std::floor(y + 0.5f);
    float pen = x;
    glBegin(GL_QUADS);
    for (uint32_t cp : cps) {
        if (isControl(cp)) continue;
        const Glyph& g = face.drawableGlyph(cp);
        if (g.bitmapW > 0) {
            const float gx = std::floor(pen + 0.5f) + g.bitmapLeft;
            const float gy = baseY - g.bitmapTop;
            const float u0 = g.u0 / aw, v0 = g.v0 / ah, u1 = g.u1 / aw, v1 = g.v1 / ah;
            glTexCoord2f(u0, v0), glVertex2f(gx, gy);
            glTexCoord2f(u1, v0), glVertex2f(gx + g.bitmapW, gy);
            glTexCoord2f(u1, v1), glVertex2f(gx + g.bitmapW, gy + g.bitmapH);
            glTexCoord2f(u0, v1), glVertex2f(gx, gy + g.bitmapH);
        }
        pen += g.advance;
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
}
