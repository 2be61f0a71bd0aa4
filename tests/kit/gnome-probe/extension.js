// Loaded by the shell of a desktop test from the test's own data folder. Unsafe mode opens the
// shell's Eval and Screenshot methods to any caller on the test's private session bus, which
// is how the test reads the window list and the screen. The shell opens its overview at log-in;
// a user's first look is at the desktop here, with the windows they start.
const Main = imports.ui.main;

class Probe {
    enable()
    {
        global.context.unsafe_mode = true;
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
    }

    disable()
    {
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        this._startup = null;
        global.context.unsafe_mode = false;
    }
}

function init()
{
    return new Probe();
}
