// The move of one parameter in the coordinate pattern searches of the mismatch fits.
#pragma once

// Tries value + step, then anchor - step, and keeps the first that lowers `objective` (which then takes the new
// sum); otherwise the value goes back to the anchor. The step then halves when the value ends at the anchor and
// is multiplied by `grow` when it moved; a step below the tolerance becomes 0 and freezes the parameter.
// `after_move(down)` runs after each trial value is set and before it is evaluated, for the parameters that drag
// another one along. The anchor is the value before the move, or the value at the start of the iteration where
// an earlier move of the same iteration may have dragged this one.
template <class Evaluate, class AfterMove>
void move_parameter(double& value, double anchor, double& step, double& objective, double tolerance, double grow,
                    Evaluate evaluate, AfterMove after_move)
{
    if (step < tolerance) {
        step = 0.0;
        return;
    }
    const double v = anchor;
    value = value + step;
    after_move(false);
    double trial = evaluate();
    if (trial < objective) {
        objective = trial;
    } else {
        value = v - step;
        after_move(true);
        trial = evaluate();
        if (trial < objective) objective = trial;
        else value = v;
    }
    if (value == v) step /= 2.0;
    else step *= grow;
}

inline void no_drag(bool) {}
