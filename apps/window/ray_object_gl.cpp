#include "apps/window/ray_object.h"

#include <GL/gl.h>

#include "physics/navigation.h"
#include "physics/world.h"

rayObject::~rayObject() {
    if (texture_ != 0) {
        const GLuint texture = texture_;
        glDeleteTextures(1, &texture);
    }
}

void rayObject::draw(world* w) {
    const bool changed = renderer_.advance(*w, theNavCamera);
    w->imageComplete = !renderer_.refining();
    const renderedImage& image = renderer_.shown();

    // Upload: a texture of exactly the image's size, row 0 at the bottom, whenever the image shown changes.
    if (texture_ == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        texture_ = texture;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (changed) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.cols, image.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.rgba.empty() ? nullptr : image.rgba.data());
    }

    // Draw it over the whole window; the projection matrix stays current afterwards.
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}
