// The move of one parameter in the coordinate pattern searches of the mismatch fits.
#pragma once

// Tries value + step, then value - step, and keeps the first that lowers `objective` (which then takes the new
// sum); otherwise the value goes back. The step then halves when the value stayed and is multiplied by `grow`
// when it moved; a step below the tolerance becomes 0 and freezes the parameter. `after_move(down)` runs after
// each trial value is set and before it is evaluated, for a parameter that drags another one along; the caller
// puts the other one back when the move was not taken (the result is false). True when a trial was taken.
template <class Evaluate, class AfterMove>
bool move_parameter(double& value, double& step, double& objective, double tolerance, double grow,
                    Evaluate evaluate, AfterMove after_move)
{
    if (step < tolerance) {
        step = 0.0;
        return false;
    }
    const double v = value;
    bool taken = true;
    value = v + step;
    after_move(false);
    double trial = evaluate();
    if (trial < objective) {
        objective = trial;
    } else {
        value = v - step;
        after_move(true);
        trial = evaluate();
        if (trial < objective) {
            objective = trial;
        } else {
            value = v;
            taken = false;
        }
    }
    if (value == v) step /= 2.0;
    else step *= grow;
    return taken;
}

inline void no_drag(bool) {}
