#pragma once

struct hull;

// Writes a weight into each visible piece before it is shaded. Weighers are stateless and are never
// destroyed through this interface.
class hullWeigher {
  public:
    virtual void weigh(hull& piece) const = 0;

  protected:
    ~hullWeigher() = default;
};

// The piece's signed area in image units squared.
class area_hullWeigher final : public hullWeigher {
  public:
    void weigh(hull& piece) const override;
};

// The piece's form factor seen from the eye of a view whose image plane lies at unit distance along the
// surface normal, with image units equal to scene units.
class lambertian_hullWeigher final : public hullWeigher {
  public:
    void weigh(hull& piece) const override;
};
