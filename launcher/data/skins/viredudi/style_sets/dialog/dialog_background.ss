# Dialogs and message boxes: a white card with a soft shadow and an accent
# band along the top. The gaps keep the contents off the shadow.
name
	DIALOG_BACKGROUND
image_filename
	dialog
image_path
	$HERE
border_left_gap
	24
border_right_gap
	24
border_top_gap
	20
border_bottom_gap
	20
cell_top_gap
	10
x_spacing
	8
y_spacing
	8
